// The command line: `quorvex-devhost [serve] [flags]` runs the daemon; `alert`, `pair`, `revoke`
// and `status` talk to a running one through its control socket.
#pragma once

#include <string>
#include <vector>

#include "result.hpp"
#include "server.hpp"

namespace devhost {

struct CommandLine {
  std::string command = "serve";  // serve, alert, pair, revoke, status, help
  ServerOptions server;
  // alert
  std::string title;
  std::string detail;
  std::string event = "manual";
  std::string severity = "info";
  int wait_seconds = 0;
};

struct Environment {
  std::string home;
  std::string xdg_state_home;
  std::string shell;
  std::string served_dir;      // QUORVEX_SERVED_DIR
  std::string state_dir;       // QUORVEX_DEVHOST_STATE
  std::string default_served;  // the build's own client tree
};

Environment read_environment(std::string default_served);

// Error "usage" with a message for anything that is not understood.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                       const Environment& env);

std::string usage_text();

}  // namespace devhost
