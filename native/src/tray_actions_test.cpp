#include "tray_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::tray {
namespace {

// Records every operation; the window state follows show and hide.
class FakeWindow : public MainWindowActions {
 public:
  bool main_window_exists() override { return exists; }
  std::optional<bool> main_window_visible() override {
    if (visibility_fails) return std::nullopt;
    return visible;
  }
  void show_main_window() override {
    calls.push_back("show");
    visible = true;
  }
  void hide_main_window() override {
    calls.push_back("hide");
    visible = false;
  }
  void focus_main_window() override { calls.push_back("focus"); }
  void emit_new_session_requested() override { calls.push_back("emit"); }
  void quit() override { calls.push_back("quit"); }

  bool exists = true;
  bool visible = true;
  bool visibility_fails = false;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(TrayMenu, EntriesInOrder) {
  ASSERT_EQ(kTrayMenu.size(), 4u);
  EXPECT_EQ(kTrayMenu[0].id, "show");
  EXPECT_EQ(kTrayMenu[0].label, "Mostrar");
  EXPECT_EQ(kTrayMenu[0].accelerator, "CmdOrCtrl+Shift+T");
  EXPECT_EQ(kTrayMenu[1].id, "new_session");
  EXPECT_EQ(kTrayMenu[1].label, "Nova Sessão");
  EXPECT_EQ(kTrayMenu[1].accelerator, "CmdOrCtrl+N");
  EXPECT_TRUE(kTrayMenu[2].separator);
  EXPECT_EQ(kTrayMenu[3].id, "quit");
  EXPECT_EQ(kTrayMenu[3].label, "Sair");
  EXPECT_EQ(kTrayMenu[3].accelerator, "CmdOrCtrl+Shift+Q");  // Ctrl+Q is the shell's
}

TEST(TrayMenu, Choices) {
  struct Case {
    const char* id;
    bool visible;
    Calls expected;
  };
  const Case cases[] = {
      // "Mostrar" never hides, even when the window is already visible.
      {"show", true, {"show", "focus"}},
      {"show", false, {"show", "focus"}},
      {"new_session", false, {"show", "focus", "emit"}},
      {"new_session", true, {"show", "focus", "emit"}},
      {"quit", true, {"quit"}},
      {"Show", true, {}},
      {"show ", true, {}},
      {"", true, {}},
      {"sair", true, {}},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    window.visible = c.visible;
    handle_tray_menu_choice(window, c.id);
    EXPECT_EQ(window.calls, c.expected) << c.id;
  }
}

TEST(TrayMenu, NothingHappensWithoutTheMainWindow) {
  for (const char* id : {"show", "new_session"}) {
    FakeWindow window;
    window.exists = false;
    handle_tray_menu_choice(window, id);
    EXPECT_EQ(window.calls, Calls{}) << id;
  }
  FakeWindow window;
  window.exists = false;
  handle_tray_pointer(window, {PointerKind::kClick, PointerButton::kLeft, ButtonState::kUp});
  handle_global_shortcut(window, GlobalShortcut::kNewSession, KeyState::kPressed);
  handle_global_shortcut(window, GlobalShortcut::kToggleWindow, KeyState::kPressed);
  EXPECT_EQ(window.calls, Calls{});
  // Quitting does not need the window.
  handle_tray_menu_choice(window, "quit");
  EXPECT_EQ(window.calls, Calls{"quit"});
}

TEST(TrayPointer, OnlyALeftReleaseToggles) {
  FakeWindow window;
  const TrayPointerEvent release{PointerKind::kClick, PointerButton::kLeft, ButtonState::kUp};
  handle_tray_pointer(window, release);
  EXPECT_EQ(window.calls, Calls{"hide"});
  handle_tray_pointer(window, release);
  EXPECT_EQ(window.calls, (Calls{"hide", "show", "focus"}));

  const TrayPointerEvent ignored[] = {
      {PointerKind::kClick, PointerButton::kLeft, ButtonState::kDown},
      {PointerKind::kClick, PointerButton::kRight, ButtonState::kUp},
      {PointerKind::kClick, PointerButton::kMiddle, ButtonState::kUp},
      {PointerKind::kDoubleClick, PointerButton::kLeft, ButtonState::kUp},
      {PointerKind::kEnter},
      {PointerKind::kMove},
      {PointerKind::kLeave},
  };
  window.calls.clear();
  for (const auto& event : ignored) handle_tray_pointer(window, event);
  EXPECT_EQ(window.calls, Calls{});
}

TEST(TrayPointer, UnreadableVisibilityCountsAsHidden) {
  FakeWindow window;
  window.visibility_fails = true;
  handle_tray_pointer(window, {PointerKind::kClick, PointerButton::kLeft, ButtonState::kUp});
  EXPECT_EQ(window.calls, (Calls{"show", "focus"}));
}

TEST(GlobalShortcuts, ActOnThePressOnly) {
  ASSERT_EQ(kGlobalShortcuts.size(), 2u);
  EXPECT_EQ(kGlobalShortcuts[0].accelerator, "CmdOrCtrl+Shift+T");
#if defined(__APPLE__)
  EXPECT_EQ(kGlobalShortcuts[1].accelerator, "CmdOrCtrl+N");
#else
  EXPECT_EQ(kGlobalShortcuts[1].accelerator, "CmdOrCtrl+Shift+N");
#endif

  FakeWindow window;
  handle_global_shortcut(window, GlobalShortcut::kToggleWindow, KeyState::kPressed);
  handle_global_shortcut(window, GlobalShortcut::kToggleWindow, KeyState::kReleased);
  EXPECT_EQ(window.calls, Calls{"hide"});
  handle_global_shortcut(window, GlobalShortcut::kToggleWindow, KeyState::kPressed);
  EXPECT_EQ(window.calls, (Calls{"hide", "show", "focus"}));

  // Ctrl+N on a visible, focused window emits again and leaves the window as it was.
  window.calls.clear();
  handle_global_shortcut(window, GlobalShortcut::kNewSession, KeyState::kPressed);
  handle_global_shortcut(window, GlobalShortcut::kNewSession, KeyState::kReleased);
  EXPECT_EQ(window.calls, (Calls{"show", "focus", "emit"}));
  EXPECT_TRUE(window.visible);
}

}  // namespace
}  // namespace quorvex::tray
