#include "shortcut_settings.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvex::tray {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The accelerators of kGlobalShortcuts, by shortcut.
std::string_view built_in(GlobalShortcut shortcut) {
  for (const GlobalShortcutEntry& entry : kGlobalShortcuts) {
    if (entry.shortcut == shortcut) return entry.accelerator;
  }
  return {};
}

}  // namespace

std::optional<std::string> canonical_accelerator(std::string_view accelerator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = accelerator.find('+', start);
    // A "+" at the very end is the plus key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == accelerator.size()) {
      parts.push_back(trim(accelerator.substr(start)));
      break;
    }
    parts.push_back(trim(accelerator.substr(start, plus - start)));
    start = plus + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  bool super = false, ctrl = false, alt = false, shift = false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string modifier = lower(parts[i]);
    if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "cmd" ||
        modifier == "command" || modifier == "super" || modifier == "logo" || modifier == "meta") {
      super = true;
    } else if (modifier == "ctrl" || modifier == "control") {
      ctrl = true;
    } else if (modifier == "alt" || modifier == "option") {
      alt = true;
    } else if (modifier == "shift") {
      shift = true;
    } else {
      return std::nullopt;
    }
  }
  std::string key(parts.back());
  if (key.empty()) return std::nullopt;
  for (const char c : key) {
    if (std::isspace(static_cast<unsigned char>(c)) || (c == '+' && key != "+")) return std::nullopt;
  }
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  std::string out;
  if (super) out += "Super+";
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  return out + key;
}

ShortcutSettings default_shortcut_settings() {
  ShortcutSettings settings{{{
      {GlobalShortcut::kToggleWindow, "toggle-window", "show or hide the window", ""},
      {GlobalShortcut::kNewSession, "new-session", "open a new terminal session", ""},
  }}, {}};
  for (ShortcutSetting& setting : settings.shortcuts) {
    setting.accelerator = canonical_accelerator(built_in(setting.shortcut)).value_or("");
  }
  return settings;
}

ShortcutSettings read_shortcut_settings(std::string_view text) {
  ShortcutSettings settings = default_shortcut_settings();
  std::size_t number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      if (lower(line) != "[shortcuts]") settings.problems.push_back(where + "unknown section " + std::string(line));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      settings.problems.push_back(where + "expected \"name = key combination\"");
      continue;
    }
    const std::string key = lower(trim(line.substr(0, equals)));
    const std::string_view value = trim(line.substr(equals + 1));
    ShortcutSetting* setting = nullptr;
    for (ShortcutSetting& candidate : settings.shortcuts) {
      if (candidate.key == key) setting = &candidate;
    }
    if (setting == nullptr) {
      settings.problems.push_back(where + "unknown setting \"" + key +
                                  "\" (known: toggle-window, new-session)");
      continue;
    }
    if (value.empty() || lower(value) == "none") {
      setting->accelerator.clear();
      continue;
    }
    const std::optional<std::string> accelerator = canonical_accelerator(value);
    if (!accelerator) {
      settings.problems.push_back(where + "\"" + std::string(value) +
                                  "\" is not a key combination such as Super+Shift+T; keeping " +
                                  (setting->accelerator.empty() ? "none" : setting->accelerator));
      continue;
    }
    setting->accelerator = *accelerator;
  }
  return settings;
}

std::filesystem::path shortcut_settings_path() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return base / "quorvex-terminal" / kShortcutSettingsFile;
}

ShortcutSettings load_shortcut_settings(const std::filesystem::path& path) {
  if (path.empty()) return default_shortcut_settings();
  std::ifstream file(path, std::ios::binary);
  if (!file) return default_shortcut_settings();
  std::ostringstream text;
  text << file.rdbuf();
  ShortcutSettings settings = read_shortcut_settings(text.str());
  for (std::string& problem : settings.problems) problem = path.string() + " " + problem;
  return settings;
}

}  // namespace quorvex::tray
