// The executable's own command line: --version and --help answer and end the process before
// anything graphical starts; links given as arguments (or one read from standard input with
// --link-stdin) are handed on to the toolkit, which opens them in this instance or passes them to
// the one already running. The toolkit's own options (--display and the like) are left for it;
// any other option ends the process with status 2, as the manual page says.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::command_line {

// The page a window opens on when the process starts to open links: the client, which is the
// page that listens for them.
inline constexpr const char* kClientPage = "app/";

enum class Action { kRun, kPrintVersion, kPrintHelp };

struct Parsed {
  Action action = Action::kRun;
  bool link_from_stdin = false;
  // The first option that neither this program nor the toolkit knows; the process then ends
  // with status 2.
  std::optional<std::string> unknown_option;
  // Arguments that are not options: the links to open.
  std::vector<std::string> links;
};

// `args` without the program name. An argument after "--" is never an option.
Parsed parse(const std::vector<std::string>& args);

// The first line of `in` without surrounding blanks; nullopt when that is empty or starts with
// "-" (it would read as an option).
std::optional<std::string> read_link(std::istream& in);

std::string version_text(std::string_view product_name, std::string_view version);
std::string help_text(std::string_view program);

// The process's arguments as the toolkit should see them: the program's own options removed and
// a link read from standard input added at the end, so that it never shows in the process list.
class Arguments {
 public:
  Arguments(int argc, char** argv, std::istream& in);

  // The exit status when the process should end now (--version, --help, a missing link on
  // standard input, an unknown option), after the text has been written to `out` or `err`.
  std::optional<int> finish_early(std::string_view product_name, std::string_view version,
                                  std::ostream& out, std::ostream& err) const;

  // The arguments to start this program with again after an update: as given, less
  // --link-stdin (standard input has been read).
  const std::vector<std::string>& relaunch_arguments() const { return relaunch_; }

  bool opens_links() const { return !parsed_.links.empty() || stdin_link_.has_value(); }
  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }

 private:
  Parsed parsed_;
  std::string program_;
  std::optional<std::string> stdin_link_;
  std::vector<std::string> relaunch_;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

}  // namespace quorvex::command_line
