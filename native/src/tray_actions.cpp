#include "tray_actions.hpp"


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

}  // namespace quorvex::tray
