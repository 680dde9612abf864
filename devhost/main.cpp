// quorvex-devhost: runs the reference host, or talks to a running one.
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "control.hpp"
#include "json_file.hpp"
#include "options.hpp"
#include "server.hpp"

#ifndef QUORVEX_DEFAULT_SERVED_DIR
#define QUORVEX_DEFAULT_SERVED_DIR ""
#endif

namespace {

void log_line(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::fprintf(stderr, "[devhost %s] %s\n", stamp, text.c_str());
}

int serve(const devhost::CommandLine& line) {
  ::signal(SIGPIPE, SIG_IGN);
  boost::asio::io_context io;
  devhost::SystemClock clock;
  auto server = devhost::Server::start(io, line.server, clock, log_line);
  if (!server) {
    std::fprintf(stderr, "quorvex-devhost: %s\n", server.error().message.c_str());
    return 1;
  }
  boost::asio::signal_set stop_signals(io, SIGINT, SIGTERM);
  stop_signals.async_wait([&](boost::system::error_code, int) {
    log_line("stopping");
    (*server)->stop();
    io.stop();
  });
  const std::string& address = line.server.listen_address;
  const bool v6 = address.find(':') != std::string::npos;
  std::printf("Listening on http://%s:%u/\n", (v6 ? "[" + address + "]" : address).c_str(),
              static_cast<unsigned>((*server)->port()));
  std::printf("%s\n", (*server)->pairing_line().c_str());
  std::printf("Pairing link: %s\n", (*server)->pairing_link().c_str());
  std::fflush(stdout);
  log_line("serving " + line.server.served_dir.string() + ", state in " +
           line.server.state_dir.string());
  io.run();
  return 0;
}

int command(const devhost::CommandLine& line) {
  nlohmann::json request{{"command", line.command}};
  int timeout = 10;
  if (line.command == "alert") {
    request.update({{"title", line.title},
                    {"detail", line.detail},
                    {"event", line.event},
                    {"severity", line.severity},
                    {"wait_seconds", line.wait_seconds}});
    timeout += line.wait_seconds;
  }
  auto answer = devhost::control_request(line.server.state_dir / "control.sock", request, timeout);
  if (!answer) {
    std::fprintf(stderr, "quorvex-devhost: %s\n", answer.error().message.c_str());
    return 1;
  }
  const auto& reply = *answer;
  if (!devhost::field_or(reply, "ok", false)) {
    std::fprintf(stderr, "quorvex-devhost: %s\n",
                 devhost::field_or(reply, "error", std::string("refused")).c_str());
    return 1;
  }
  if (line.command == "pair") {
    std::printf("%s\nPairing link: %s\n", devhost::field_or(reply, "line", std::string()).c_str(),
                devhost::field_or(reply, "link", std::string()).c_str());
  } else if (line.command == "alert" && reply.contains("action")) {
    if (!reply["action"].is_string()) {
      std::fprintf(stderr, "quorvex-devhost: no answer within %d s\n", line.wait_seconds);
      return 3;
    }
    std::printf("%s\n", reply["action"].get<std::string>().c_str());
  } else {
    std::printf("%s\n", devhost::dump_json(reply, 2).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto line =
      devhost::parse_command_line(args, devhost::read_environment(QUORVEX_DEFAULT_SERVED_DIR));
  if (!line) {
    std::fprintf(stderr, "quorvex-devhost: %s\n\n%s", line.error().message.c_str(),
                 devhost::usage_text().c_str());
    return 2;
  }
  if (line->command == "help") {
    std::fputs(devhost::usage_text().c_str(), stdout);
    return 0;
  }
  if (line->command == "serve") return serve(*line);
  return command(*line);
}
