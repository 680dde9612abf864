// A stand-in application for the update cycle tests: it runs the update task against the release
// host it is given, logs what happened, and restarts itself the way the shell does after an
// install.
//   probe --endpoint URL --pubkey KEY --report FILE
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "updater/restart.hpp"
#include "updater/update_task.hpp"

namespace {

void report(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::app);
  out << QUORVEX_PROBE_VERSION << ' ' << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex::updater;
  std::vector<std::string> arguments(argv, argv + argc);
  std::string endpoint, pubkey, report_file = "/dev/null";
  for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == "--endpoint") endpoint = arguments[i + 1];
    if (arguments[i] == "--pubkey") pubkey = arguments[i + 1];
    if (arguments[i] == "--report") report_file = arguments[i + 1];
  }
  if (argc == 2 && arguments[1] == "--version") {
    std::cout << QUORVEX_PROBE_VERSION << '\n';
    return 0;
  }
  report(report_file, "started");
  auto executable = running_executable_path();
  if (!executable) return 2;

  bool restart = false;
  TaskOutcome outcome =
      run_update_task(UpdaterSettings{{endpoint, pubkey}, QUORVEX_PROBE_VERSION, *executable},
                      [&] { restart = true; });
  switch (outcome.kind) {
    case TaskOutcome::Kind::kNoUpdate:
      report(report_file, "no update");
      break;
    case TaskOutcome::Kind::kFailed:
      report(report_file, "failed: " + outcome.detail);
      break;
    case TaskOutcome::Kind::kRestarting:
      report(report_file, "installed " + outcome.detail);
      break;
  }
  if (restart) {
    Error error = exec_executable(*executable, arguments);
    report(report_file, error.message);
    return 1;
  }
  return 0;
}
