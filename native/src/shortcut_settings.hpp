// Which key combinations the two global shortcuts use. The defaults follow the tray menu's
// "CmdOrCtrl" accelerators, with CmdOrCtrl standing for the key no shell or editor uses: Command
// on macOS, Super (the logo key) on Linux, so Ctrl+N and Ctrl+Shift+T stay with the programs
// that have the focus. The user may choose others, or none, in a small settings file:
//
//   # $XDG_CONFIG_HOME/quorvex-terminal/shortcuts.conf
//   toggle-window = Super+Shift+T
//   new-session = Super+Shift+N
//
// Platform-free: the desktop backends take the combinations in the canonical form below.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tray_actions.hpp"

namespace quorvex::tray {

inline constexpr std::string_view kShortcutSettingsFile = "shortcuts.conf";

struct ShortcutSetting {
  GlobalShortcut shortcut;
  std::string_view key;      // its name in the settings file
  std::string_view purpose;  // what it does, in words, for messages and the desktop's own lists
  // Canonical form ("Super+Shift+T": modifiers Super, Ctrl, Alt, Shift in that order, then the
  // key, a letter in capitals); empty when the user turned the shortcut off.
  std::string accelerator;
};

struct ShortcutSettings {
  // In registration order: the window toggle, then the new session.
  std::array<ShortcutSetting, 2> shortcuts;
  // Lines of the settings file that could not be used, each a complete sentence; the default
  // stays in force for a setting whose line was refused.
  std::vector<std::string> problems;
};

// The built-in combinations for this platform.
ShortcutSettings default_shortcut_settings();

// `text` (the settings file) read over the defaults: "key = combination" lines, blank lines,
// "#" or ";" comments and an optional "[shortcuts]" heading. An empty combination (or "none")
// turns the shortcut off.
ShortcutSettings read_shortcut_settings(std::string_view text);

// "CmdOrCtrl+Shift+T" or "shift+super+t" in the canonical form, with CmdOrCtrl read as Super
// (Command on macOS). nullopt for a text that is no key combination: an unknown modifier, no key,
// or no modifier at all (a system-wide grab of a bare key would take it from every program).
std::optional<std::string> canonical_accelerator(std::string_view accelerator);

// Where the settings file lives: $XDG_CONFIG_HOME (or ~/.config)/quorvex-terminal/shortcuts.conf.
// Empty when neither variable is set.
std::filesystem::path shortcut_settings_path();

// The settings file read over the defaults; a missing file is no problem.
ShortcutSettings load_shortcut_settings(const std::filesystem::path& path);

}  // namespace quorvex::tray
