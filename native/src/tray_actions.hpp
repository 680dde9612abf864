// What the tray menu, a click on the tray item and the two global shortcuts do to the main
// window. Platform-free; the desktop backend shows the menu and registers the keys.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::tray {

inline constexpr std::string_view kNewSessionRequestedEvent = "new-session-requested";

// What the tray and the shortcuts may do to the application. Every call addresses the window
// labelled "main"; when it does not exist, the window operations do nothing.
class MainWindowActions {
 public:
  virtual ~MainWindowActions() = default;
  virtual bool main_window_exists() = 0;
  // nullopt when the visibility cannot be read; treated as not visible.
  virtual std::optional<bool> main_window_visible() = 0;
  virtual void show_main_window() = 0;
  virtual void hide_main_window() = 0;
  virtual void focus_main_window() = 0;
  // Emits "new-session-requested" with a null payload to every listener.
  virtual void emit_new_session_requested() = 0;
  // Orderly exit with status 0.
  virtual void quit() = 0;
};

struct TrayMenuEntry {
  std::string_view id;           // empty for the separator
  std::string_view label;        // fixed texts, not looked up in any catalog
  std::string_view accelerator;  // "CmdOrCtrl+Shift+T" form; empty when none
  bool separator = false;
};

inline constexpr std::array<TrayMenuEntry, 4> kTrayMenu{{
    {"show", "Mostrar", "CmdOrCtrl+Shift+T"},
    {"new_session", "Nova Sessão", "CmdOrCtrl+N"},
    {"", "", "", true},
    {"quit", "Sair", "CmdOrCtrl+Shift+Q"},
}};

enum class GlobalShortcut { kToggleWindow, kNewSession };

struct GlobalShortcutEntry {
  GlobalShortcut shortcut;
  std::string_view accelerator;
};

// The built-in combinations, in registration order. For a system-wide shortcut CmdOrCtrl is
// Command on macOS and Super (the logo key) on Linux: a Control combination would be taken from
// every shell, editor and browser on the desktop. Linux desktops keep Super+N for themselves, so
// the new-session shortcut there adds Shift. The user may choose others (shortcut_settings.hpp).
inline constexpr std::array<GlobalShortcutEntry, 2> kGlobalShortcuts{{
    {GlobalShortcut::kToggleWindow, "CmdOrCtrl+Shift+T"},
#if defined(__APPLE__)
    {GlobalShortcut::kNewSession, "CmdOrCtrl+N"},
#else
    {GlobalShortcut::kNewSession, "CmdOrCtrl+Shift+N"},
#endif
}};

// Hides the main window when it is visible; otherwise shows and focuses it.
void toggle_main_window(MainWindowActions& actions);

// Shows and focuses the main window, then asks the page for a new session.
void request_new_session(MainWindowActions& actions);

// A choice in the tray menu, by item id (compared exactly). Unknown ids do nothing.
void handle_tray_menu_choice(MainWindowActions& actions, std::string_view id);

enum class PointerButton { kLeft, kRight, kMiddle };
enum class PointerKind { kClick, kDoubleClick, kEnter, kMove, kLeave };
enum class ButtonState { kDown, kUp };

struct TrayPointerEvent {
  PointerKind kind;
  PointerButton button = PointerButton::kLeft;
  ButtonState state = ButtonState::kUp;
};

// Only the release of a left click toggles the window; every other pointer event is ignored.
void handle_tray_pointer(MainWindowActions& actions, const TrayPointerEvent& event);

enum class KeyState { kPressed, kReleased };

// A global shortcut fired; it acts on the key press only, so one stroke acts once.
void handle_global_shortcut(MainWindowActions& actions, GlobalShortcut shortcut, KeyState state);

}  // namespace quorvex::tray
