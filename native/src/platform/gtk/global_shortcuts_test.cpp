#include "platform/gtk/global_shortcuts.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/bus_helpers.hpp"

namespace quorvex::platform::gtk {
namespace {

using quorvex::testing::call;
using quorvex::testing::pump_until;
using quorvex::testing::session_bus;
using quorvex::testing::start_bus_helper;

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
  ASSERT_TRUE(grab_global_shortcut("<Super><Shift>T", [&] { ++toggles; }));
  ASSERT_TRUE(grab_global_shortcut("<Super><Shift>N", [&] { ++new_sessions; }));

  type("super+shift+t");
  ASSERT_TRUE(pump_until([&] { return toggles == 1; }));
  type("super+shift+n");
  ASSERT_TRUE(pump_until([&] { return new_sessions == 1; }));
  // Another key, or the same key without its modifiers, fires nothing: the Control combinations
  // stay with the programs that have the focus.
  type("ctrl+shift+t ctrl+n super+t shift+t n");
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(new_sessions, 1);
}

TEST_F(GlobalShortcutsTest, AHeldCombinationFiresOnceUntilReleased) {
  int presses = 0;
  ASSERT_TRUE(grab_global_shortcut("<Super><Shift>F7", [&] { ++presses; }));
  // Held for two seconds, the key repeats its press many times over (X auto-repeat).
  ASSERT_EQ(std::system("xdotool keydown super+shift+F7"), 0);
  pump_until([] { return false; }, std::chrono::milliseconds(2000));
  ASSERT_EQ(std::system("xdotool keyup F7"), 0);
  ASSERT_EQ(std::system("xdotool keyup shift super"), 0);
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(presses, 1);
  // Released, it acts again on the next stroke; the modifiers may be let go in either order.
  ASSERT_EQ(std::system("xdotool keydown super+shift+F7 keyup super keyup shift keyup F7"), 0);
  ASSERT_TRUE(pump_until([&] { return presses == 2; }));
  type("super+shift+F7");
  ASSERT_TRUE(pump_until([&] { return presses == 3; }));
}

TEST_F(GlobalShortcutsTest, AnUnreadableCombinationIsRefused) {
  const auto refused = grab_global_shortcut("<Ctrl>NoSuchKey", [] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "unreadable");
}

TEST_F(GlobalShortcutsTest, ACombinationHeldByAnotherClientIsReportedAndTheRestRegistered) {
  // Another X client holds Alt+Shift+F9.
  auto grabber = start_bus_helper("../support/grab_key.py", {"alt+shift+F9"});
  std::vector<std::pair<std::string, std::string>> refused;
  int presses = 0;
  std::vector<DesktopShortcut> shortcuts;
  shortcuts.push_back({"held", "held elsewhere", "<Alt><Shift>F9", "ALT+SHIFT+F9", [] {}});
  shortcuts.push_back({"free", "free", "<Alt><Shift>F10", "ALT+SHIFT+F10", [&] { ++presses; }});
  ShortcutReports reports;
  reports.refused = [&](const std::string& id, const std::string& reason) {
    refused.emplace_back(id, reason);
  };
  reports.unavailable = [](const std::string& reason) { ADD_FAILURE() << reason; };
  EXPECT_EQ(register_desktop_shortcuts(std::move(shortcuts), reports), ShortcutMechanism::kKeyGrabs);
  EXPECT_EQ(refused, (std::vector<std::pair<std::string, std::string>>{
                         {"held", "is held by another program"}}));
  type("alt+shift+F10");
  ASSERT_TRUE(pump_until([&] { return presses == 1; }));
}

// The desktop portal's GlobalShortcuts, as a Wayland session offers it, against the test portal.
class PortalShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override { bus_ = session_bus(); }
  void TearDown() override { g_object_unref(bus_); }

  nlohmann::json bound() {
    GVariant* reply = call(bus_, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.quorvex.test.ShortcutsPortal", "Bound", nullptr);
    if (reply == nullptr) return nlohmann::json::array();
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    nlohmann::json list = nlohmann::json::parse(text);
    g_variant_unref(reply);
    return list;
  }

  void press(const char* id) {
    GVariant* reply = call(bus_, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.quorvex.test.ShortcutsPortal", "Press", g_variant_new("(s)", id));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }

  std::vector<DesktopShortcut> shortcuts() {
    std::vector<DesktopShortcut> list;
    list.push_back({"toggle-window", "show or hide the window", "<Super><Shift>T", "LOGO+SHIFT+t",
                    [this] { pressed_.push_back("toggle-window"); }});
    list.push_back({"new-session", "open a new terminal session", "<Super><Shift>N", "LOGO+SHIFT+n",
                    [this] { pressed_.push_back("new-session"); }});
    return list;
  }

  ShortcutReports reports() {
    ShortcutReports out;
    out.refused = [this](const std::string& id, const std::string& reason) {
      refused_.push_back(id + " " + reason);
    };
    out.unavailable = [this](const std::string& reason) { unavailable_.push_back(reason); };
    return out;
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<std::string> pressed_;
  std::vector<std::string> refused_;
  std::vector<std::string> unavailable_;
};

TEST_F(PortalShortcutsTest, BindsTheShortcutsAndRunsThemWhenThePortalSaysSo) {
  auto portal_service = start_bus_helper("shortcuts_portal.py");
  auto portal = PortalShortcuts::start(bus_, shortcuts(), reports());
  ASSERT_TRUE(pump_until([&] { return portal->bound(); }));
  const nlohmann::json list = bound();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "toggle-window");
  EXPECT_EQ(list[0]["description"], "show or hide the window");
  EXPECT_EQ(list[0]["preferred_trigger"], "LOGO+SHIFT+t");
  EXPECT_EQ(list[1]["id"], "new-session");
  EXPECT_EQ(list[1]["preferred_trigger"], "LOGO+SHIFT+n");

  press("new-session");
  ASSERT_TRUE(pump_until([&] { return !pressed_.empty(); }));
  press("toggle-window");
  ASSERT_TRUE(pump_until([&] { return pressed_.size() == 2; }));
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  // Once per press (Deactivated does nothing), in order.
  EXPECT_EQ(pressed_, (std::vector<std::string>{"new-session", "toggle-window"}));
  EXPECT_TRUE(refused_.empty());
  EXPECT_TRUE(unavailable_.empty());
}

TEST_F(PortalShortcutsTest, ACombinationTheDesktopDoesNotGrantIsReported) {
  auto portal_service = start_bus_helper("shortcuts_portal.py", {"--taken", "LOGO+SHIFT+t"});
  auto portal = PortalShortcuts::start(bus_, shortcuts(), reports());
  ASSERT_TRUE(pump_until([&] { return portal->bound(); }));
  EXPECT_EQ(refused_, std::vector<std::string>{"toggle-window was not granted by the desktop"});
  press("new-session");
  ASSERT_TRUE(pump_until([&] { return !pressed_.empty(); }));
}

TEST_F(PortalShortcutsTest, ARefusedDialogReportsEveryShortcut) {
  auto portal_service = start_bus_helper("shortcuts_portal.py", {"--refuse"});
  auto portal = PortalShortcuts::start(bus_, shortcuts(), reports());
  ASSERT_TRUE(pump_until([&] { return refused_.size() == 2; }));
  EXPECT_FALSE(portal->bound());
  EXPECT_TRUE(unavailable_.empty());
}

TEST_F(PortalShortcutsTest, NoPortalIsSaidOnce) {
  auto portal = PortalShortcuts::start(bus_, shortcuts(), reports());
  ASSERT_TRUE(pump_until([&] { return !unavailable_.empty(); }));
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(unavailable_.size(), 1u);
  EXPECT_NE(unavailable_[0].find("org.freedesktop.portal.Desktop"), std::string::npos)
      << unavailable_[0];
  EXPECT_TRUE(refused_.empty());
}

}  // namespace
}  // namespace quorvex::platform::gtk
