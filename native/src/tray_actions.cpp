#include "tray_actions.hpp"

#include <vector>

namespace quorvex::tray {

void toggle_main_window(MainWindowActions& actions) {
  if (!actions.main_window_exists()) return;
  if (actions.main_window_visible().value_or(false)) {
    actions.hide_main_window();
    return;
  }
  actions.show_main_window();
  actions.focus_main_window();
}

void request_new_session(MainWindowActions& actions) {
  if (!actions.main_window_exists()) return;
  actions.show_main_window();
  actions.focus_main_window();
  actions.emit_new_session_requested();
}

void handle_tray_menu_choice(MainWindowActions& actions, std::string_view id) {
  if (id == "show") {
    if (!actions.main_window_exists()) return;
    actions.show_main_window();
    actions.focus_main_window();
  } else if (id == "new_session") {
    request_new_session(actions);
  } else if (id == "quit") {
    actions.quit();
  }
}

void handle_tray_pointer(MainWindowActions& actions, const TrayPointerEvent& event) {
  if (event.kind == PointerKind::kClick && event.button == PointerButton::kLeft &&
      event.state == ButtonState::kUp) {
    toggle_main_window(actions);
  }
}

void handle_global_shortcut(MainWindowActions& actions, GlobalShortcut shortcut, KeyState state) {
  if (state != KeyState::kPressed) return;
  switch (shortcut) {
    case GlobalShortcut::kToggleWindow:
      toggle_main_window(actions);
      break;
    case GlobalShortcut::kNewSession:
      request_new_session(actions);
      break;
  }
}

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = accelerator.find('+', start);
    // A "+" at the very end is the plus key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == accelerator.size()) {
      parts.push_back(accelerator.substr(start));
      break;
    }
    parts.push_back(accelerator.substr(start, plus - start));
    start = plus + 1;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view modifier = parts[i];
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl") {
#if defined(__APPLE__)
      out += "<Meta>";
#else
      out += "<Super>";
#endif
    } else if (modifier == "Cmd" || modifier == "Command" || modifier == "Super") {
      out += "<Super>";
    } else if (modifier == "Ctrl" || modifier == "Control") {
      out += "<Ctrl>";
    } else if (modifier == "Shift") {
      out += "<Shift>";
    } else if (modifier == "Alt" || modifier == "Option") {
      out += "<Alt>";
    } else {
      return std::nullopt;
    }
  }
  const std::string_view key = parts.back();
  if (key.empty() || (key != "+" && key.find('+') != std::string_view::npos)) return std::nullopt;
  out += key == "+" ? "plus" : std::string(key);
  return out;
}

}  // namespace quorvex::tray
