#include "options.hpp"

#include <cstdlib>

#include "pty_process.hpp"

namespace devhost {
namespace {

const char* env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool parse_number(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long value = std::stol(text);
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

Environment read_environment(std::string default_served) {
  return {env_or_empty("HOME"),
          env_or_empty("XDG_STATE_HOME"),
          env_or_empty("SHELL"),
          env_or_empty("QUORVEX_SERVED_DIR"),
          env_or_empty("QUORVEX_DEVHOST_STATE"),
          std::move(default_served)};
}

std::string usage_text() {
  return R"(quorvex-devhost: a reference host for QU0RVEX Terminal

  quorvex-devhost [serve] [options]     run the host
    --listen ADDR         address to listen on (default 127.0.0.1)
    --port N              port (default 8787; 0 picks a free one)
    --served DIR          built client tree to serve (default: this build's build/served)
    --state-dir DIR       where tokens, keys and console data live
                          (default $XDG_STATE_HOME/quorvex-devhost)
    --advertise HOST      name or address put in pairing links (default: the listen address)
    --allow-origin ORIGIN another origin allowed to read the pairing endpoints (repeatable)
    --lan-pairing-lookup  let other machines read the current pairing code from /pairing-qr
                          (default: this machine only; anyone who reaches the port could
                          then pair before you do)
    --pairing-ttl SECONDS how long a pairing code stays valid (default 600)
    --pairing-devices N   devices one pairing window may pair (default 1)
    --detached-timeout SECONDS
                          a session no client is attached to ends after this long
                          without input or output (default 86400)
    --shell PATH          shell for terminal sessions (default $SHELL)
    --output-window UNITS output a client that acknowledges it may have unacknowledged, in
                          UTF-16 code units (default 1048576; 16384 to 67108864)
    --agents FILE         agent command table, JSON name -> argv (default <state-dir>/agents.json)

  quorvex-devhost alert --title TEXT [--detail TEXT] [--event NAME]
                        [--severity info|warning|critical] [--wait SECONDS]
                                        raise an alert on the connected clients
  quorvex-devhost pair                  open a new pairing window and print its link
  quorvex-devhost revoke                forget every paired client and disconnect them
  quorvex-devhost status                show what the running host is doing
  (each of these takes --state-dir when the host runs with one)
)";
}

Result<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                       const Environment& env) {
  CommandLine line;
  ServerOptions& server = line.server;
  std::size_t i = 0;
  if (!args.empty() && args[0].rfind("-", 0) != 0) {
    line.command = args[0];
    i = 1;
    if (line.command != "serve" && line.command != "alert" && line.command != "pair" &&
        line.command != "revoke" && line.command != "status" && line.command != "help") {
      return Error{"usage", "unknown command \"" + line.command + "\""};
    }
  }

  std::string state = env.state_dir;
  if (state.empty()) {
    state = !env.xdg_state_home.empty() ? env.xdg_state_home + "/quorvex-devhost"
            : !env.home.empty()         ? env.home + "/.local/state/quorvex-devhost"
                                        : "";
  }
  server.state_dir = state;
  server.served_dir = !env.served_dir.empty() ? env.served_dir : env.default_served;
  if (!env.shell.empty() && find_executable(env.shell)) {
    server.shell = env.shell;
  } else {
    server.shell = find_executable("bash").value_or("/bin/sh");
  }

  for (; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "-h" || flag == "--help") {
      line.command = "help";
      return line;
    }
    if (flag == "--lan-pairing-lookup") {
      server.lan_pairing_lookup = true;
      continue;
    }
    if (i + 1 >= args.size()) return Error{"usage", flag + " needs a value"};
    const std::string& value = args[++i];
    long number = 0;
    if (flag == "--listen") {
      server.listen_address = value;
    } else if (flag == "--port") {
      if (!parse_number(value, 0, 65535, &number)) return Error{"usage", "--port takes 0 to 65535"};
      server.port = static_cast<unsigned short>(number);
    } else if (flag == "--served") {
      server.served_dir = value;
    } else if (flag == "--state-dir") {
      server.state_dir = value;
    } else if (flag == "--advertise") {
      server.advertise = value;
    } else if (flag == "--allow-origin") {
      server.allowed_origins.push_back(value);
    } else if (flag == "--pairing-ttl") {
      if (!parse_number(value, 1, 7 * 24 * 3600, &number)) {
        return Error{"usage", "--pairing-ttl takes 1 to 604800 seconds"};
      }
      server.pairing_ttl = std::chrono::seconds(number);
    } else if (flag == "--pairing-devices") {
      if (!parse_number(value, 1, 1000, &number)) {
        return Error{"usage", "--pairing-devices takes 1 to 1000"};
      }
      server.pairing_devices = static_cast<int>(number);
    } else if (flag == "--detached-timeout") {
      if (!parse_number(value, 10, 365L * 24 * 3600, &number)) {
        return Error{"usage", "--detached-timeout takes 10 to 31536000 seconds"};
      }
      server.session_idle_timeout = std::chrono::seconds(number);
    } else if (flag == "--output-window") {
      if (!parse_number(value, 16 * 1024, 64L * 1024 * 1024, &number)) {
        return Error{"usage", "--output-window takes 16384 to 67108864"};
      }
      server.output_window = static_cast<std::size_t>(number);
    } else if (flag == "--shell") {
      if (!find_executable(value))
        return Error{"usage", "--shell: " + value + " is not executable"};
      server.shell = value;
    } else if (flag == "--agents") {
      server.agents_file = value;
    } else if (flag == "--title") {
      line.title = value;
    } else if (flag == "--detail") {
      line.detail = value;
    } else if (flag == "--event") {
      line.event = value;
    } else if (flag == "--severity") {
      if (value != "info" && value != "warning" && value != "critical") {
        return Error{"usage", "--severity takes info, warning or critical"};
      }
      line.severity = value;
    } else if (flag == "--wait") {
      if (!parse_number(value, 0, 3600, &number)) return Error{"usage", "--wait takes 0 to 3600"};
      line.wait_seconds = static_cast<int>(number);
    } else {
      return Error{"usage", "unknown option " + flag};
    }
  }
  if (server.state_dir.empty())
    return Error{"usage", "no state directory: set HOME or --state-dir"};
  if (line.command == "alert" && line.title.empty()) return Error{"usage", "alert needs --title"};
  return line;
}

}  // namespace devhost
