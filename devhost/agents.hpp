// The table of agent command lines, keyed by agent name. A `spawn` names an agent; the program
// that runs is always one of these argv vectors, never text from the message.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace devhost {

class AgentTable {
 public:
  // "shell" runs `shell`; the usual agent CLIs run under their own program names.
  static AgentTable defaults(const std::string& shell);

  // Adds or replaces entries from a JSON object of name → argv array, e.g.
  // {"claude": ["claude"], "tests": ["/usr/bin/make", "test"]}.
  Status merge_file(const std::filesystem::path& file);

  // The argv for an agent name (compared without case), or nullptr.
  const std::vector<std::string>* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::vector<std::string>> commands_;
};

// The directory a user typed for a new session: "~" and "~/..." are the home directory, a
// relative path is taken from the home directory, and blanks around it are tolerated when the
// text as typed names no directory. Error "no_such_directory" otherwise.
Result<std::filesystem::path> resolve_directory(const std::string& typed,
                                                const std::filesystem::path& home);

}  // namespace devhost
