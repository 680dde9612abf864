#include "agents.hpp"

#include <algorithm>
#include <cctype>

#include "json_file.hpp"

namespace devhost {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.';
  });
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

AgentTable AgentTable::defaults(const std::string& shell) {
  AgentTable table;
  table.commands_["shell"] = {shell};
  for (const char* name : {"claude", "kimi", "aider", "gemini"}) table.commands_[name] = {name};
  return table;
}

Status AgentTable::merge_file(const std::filesystem::path& file) {
  auto parsed = read_json_file(file);
  if (!parsed) return parsed.error();
  if (!parsed->is_object()) return Error{"invalid", "read " + file.string() + ": not an object"};
  for (const auto& [name, argv] : parsed->items()) {
    if (!valid_name(name)) {
      return Error{"invalid", "read " + file.string() + ": bad agent name \"" + name + "\""};
    }
    if (!argv.is_array() || argv.empty() ||
        !std::all_of(argv.begin(), argv.end(), [](const auto& a) { return a.is_string(); })) {
      return Error{"invalid", "read " + file.string() + ": agent \"" + name +
                                  "\" needs a non-empty array of strings"};
    }
    commands_[lower(name)] = argv.template get<std::vector<std::string>>();
  }
  return Ok{};
}

const std::vector<std::string>* AgentTable::find(std::string_view name) const {
  auto it = commands_.find(lower(name));
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> AgentTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, argv] : commands_) out.push_back(name);
  return out;
}

Result<std::filesystem::path> resolve_directory(const std::string& typed,
                                                const std::filesystem::path& home) {
  auto attempt = [&](const std::string& text) -> std::optional<std::filesystem::path> {
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path path;
    if (text == "~") {
      path = home;
    } else if (text.rfind("~/", 0) == 0) {
      path = home / text.substr(2);
    } else if (text.front() == '/') {
      path = text;
    } else {
      path = home / text;
    }
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_directory(canonical, ec)) return std::nullopt;
    return canonical;
  };
  if (auto exact = attempt(typed)) return *exact;
  if (auto trimmed = attempt(trim(typed))) return *trimmed;
  return Error{"no_such_directory", "start session: \"" + typed + "\" is not a directory"};
}

}  // namespace devhost
