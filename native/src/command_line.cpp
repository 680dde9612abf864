#include "command_line.hpp"

#include <istream>
#include <ostream>
#include <sstream>

namespace quorvex::command_line {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

constexpr std::string_view kLinkStdin = "--link-stdin";

// The options the program takes besides --version, --help and --link-stdin, and those of GTK
// and GDK, which the toolkit reads from the same command line ("--display :0" or
// "--display=:0").
constexpr std::string_view kPassedOn[] = {
    "--automation", "--display", "--screen", "--sync", "--class", "--name", "--gtk-module",
    "--g-fatal-warnings", "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug",
};

bool passed_on(std::string_view arg) {
  const std::string_view name = arg.substr(0, arg.find('='));
  for (std::string_view known : kPassedOn) {
    if (name == known) return true;
  }
  return false;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

Parsed parse(const std::vector<std::string>& args) {
  Parsed parsed;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended || arg.empty() || arg[0] != '-') {
      parsed.links.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--version" || arg == "-V") {
      // The first of --version and --help wins, as with most programs.
      if (parsed.action == Action::kRun) parsed.action = Action::kPrintVersion;
    } else if (arg == "--help" || arg == "-h" || arg == "-?") {
      if (parsed.action == Action::kRun) parsed.action = Action::kPrintHelp;
    } else if (arg == kLinkStdin) {
      parsed.link_from_stdin = true;
    } else if (!passed_on(arg) && !parsed.unknown_option) {
      parsed.unknown_option = arg;
    }
  }
  return parsed;
}

std::optional<std::string> read_link(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const std::string_view link = trim(line);
  // A text that would read as an option is no link.
  if (link.empty() || link[0] == '-') return std::nullopt;
  return std::string(link);
}

std::string version_text(std::string_view product_name, std::string_view version) {
  std::ostringstream text;
  text << product_name << ' ' << version << '\n';
  return text.str();
}

std::string help_text(std::string_view program) {
  std::ostringstream text;
  text << "Usage: " << program << " [OPTION...] [LINK...]\n"
       << R"(
QU0RVEX Terminal: pair with a host once, then drive its shells and coding agents.

  LINK             a quorvex: link to open, such as a pairing link
                   quorvex:///pair?code=CODE&host=http://HOST:PORT
                   (the window then opens on the client, which asks before it pairs)
  --link-stdin     read one more link from the first line of standard input, which keeps
                   it out of the process list
  --automation     let WebKitWebDriver drive the window (for tests)
  -V, --version    print the version and exit
  -h, --help       print this help and exit

When the application already runs, a second start hands its links to it and ends. GTK's own
options (--display and the like) are accepted too.
)";
  return text.str();
}

Arguments::Arguments(int argc, char** argv, std::istream& in) {
  program_ = argc > 0 && argv[0] != nullptr ? argv[0] : "quorvex-terminal";
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  parsed_ = parse(args);
  if (parsed_.action == Action::kRun && parsed_.link_from_stdin) stdin_link_ = read_link(in);

  storage_.push_back(program_);
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (arg == "--") options_ended = true;
    if (!options_ended && arg == kLinkStdin) continue;
    storage_.push_back(arg);
  }
  relaunch_ = storage_;
  if (stdin_link_) storage_.push_back(*stdin_link_);
  for (std::string& each : storage_) pointers_.push_back(each.data());
  pointers_.push_back(nullptr);
  argc_ = static_cast<int>(storage_.size());
}

std::optional<int> Arguments::finish_early(std::string_view product_name,
                                           std::string_view version, std::ostream& out,
                                           std::ostream& err) const {
  switch (parsed_.action) {
    case Action::kPrintVersion:
      out << version_text(product_name, version);
      return 0;
    case Action::kPrintHelp:
      out << help_text(program_);
      return 0;
    case Action::kRun:
      break;
  }
  if (parsed_.unknown_option) {
    err << program_ << ": unknown option " << *parsed_.unknown_option << "\n"
        << "Try '" << program_ << " --help' for the options.\n";
    return 2;
  }
  if (parsed_.link_from_stdin && !stdin_link_) {
    err << program_ << ": " << kLinkStdin << ": no link on standard input\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace quorvex::command_line
