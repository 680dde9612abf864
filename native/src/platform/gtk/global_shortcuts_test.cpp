#include "platform/gtk/global_shortcuts.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "../tests/support/bus_helpers.hpp"

namespace quorvex::platform::gtk {
namespace {

using quorvex::testing::pump_until;

// Runs on the Xvfb display of the private session (tests/desktop-session); xdotool types.
class GlobalShortcutsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  static void type(const char* keys) {
    ASSERT_EQ(std::system((std::string("xdotool key ") + keys).c_str()), 0);
  }
};

TEST_F(GlobalShortcutsTest, AKeyStrokeFiresOnce) {
  ASSERT_TRUE(global_shortcuts_supported());
  int toggles = 0;
  int new_sessions = 0;
  ASSERT_TRUE(grab_global_shortcut("<Ctrl><Shift>T", [&] { ++toggles; }));
  ASSERT_TRUE(grab_global_shortcut("<Ctrl>N", [&] { ++new_sessions; }));

  type("ctrl+shift+t");
  ASSERT_TRUE(pump_until([&] { return toggles == 1; }));
  type("ctrl+n");
  ASSERT_TRUE(pump_until([&] { return new_sessions == 1; }));
  // Another key, or the same key without its modifiers, fires nothing.
  type("ctrl+t shift+t n");
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(new_sessions, 1);
}

TEST_F(GlobalShortcutsTest, AnUnreadableCombinationIsRefused) {
  const auto refused = grab_global_shortcut("<Ctrl>NoSuchKey", [] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "register global shortcut <Ctrl>NoSuchKey: the key combination is taken or not "
            "available");
}

}  // namespace
}  // namespace quorvex::platform::gtk
