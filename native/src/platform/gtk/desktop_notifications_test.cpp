#include "platform/gtk/desktop_notifications.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/bus_helpers.hpp"

namespace quorvex::platform::gtk {
namespace {

using notifications::NotificationRequest;
using quorvex::testing::call;
using quorvex::testing::pump_until;
using quorvex::testing::session_bus;
using quorvex::testing::start_bus_helper;

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kControl = "org.quorvex.test.NotificationServer";

// What the test server recorded.
nlohmann::json shown(GDBusConnection* bus) {
  GVariant* reply = call(bus, kServer, kPath, kControl, "Shown", nullptr);
  if (reply == nullptr) return nlohmann::json::array();
  const char* text = nullptr;
  g_variant_get(reply, "(&s)", &text);
  nlohmann::json list = nlohmann::json::parse(text);
  g_variant_unref(reply);
  return list;
}

void press(GDBusConnection* bus, std::uint32_t id, const char* action) {
  GVariant* reply =
      call(bus, kServer, kPath, kControl, "Invoke", g_variant_new("(us)", id, action));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
}

NotificationRequest alert_request() {
  NotificationRequest request;
  request.title = "Claude needs approval";
  request.body = "rm -rf build/";
  request.tag = "alert-7";
  request.actions = {{"approve", "Aprovar"}, {"reject", "Rejeitar"}, {"postpone", "Adiar"}};
  return request;
}

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override { bus_ = session_bus(); }
  void TearDown() override { g_object_unref(bus_); }

  GDBusConnection* bus_ = nullptr;
  std::vector<std::pair<std::string, std::string>> pressed_;
};

TEST_F(DesktopNotificationsTest, ShowsButtonsAndReportsThePressedOne) {
  auto server = start_bus_helper("notification_server.py");
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal",
                               [this](const std::string& tag, const std::string& action) {
                                 pressed_.emplace_back(tag, action);
                               });
  ASSERT_EQ(service.show(alert_request()), std::nullopt);

  const nlohmann::json list = shown(bus_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["app_name"], "QU0RVEX Terminal");
  EXPECT_EQ(list[0]["summary"], "Claude needs approval");
  EXPECT_EQ(list[0]["body"], "rm -rf build/");
  EXPECT_EQ(list[0]["actions"],
            nlohmann::json({"approve", "Aprovar", "reject", "Rejeitar", "postpone", "Adiar"}));
  EXPECT_EQ(list[0]["hints"]["desktop-entry"], "com.marlet.quorvexterminal");

  press(bus_, list[0]["id"], "reject");
  ASSERT_TRUE(pump_until([&] { return !pressed_.empty(); }));
  EXPECT_EQ(pressed_, (std::vector<std::pair<std::string, std::string>>{{"alert-7", "reject"}}));
}

TEST_F(DesktopNotificationsTest, AClickOnTheBodyOfANotificationWithButtonsReportsNothing) {
  auto server = start_bus_helper("notification_server.py");
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal",
                               [this](const std::string& tag, const std::string& action) {
                                 pressed_.emplace_back(tag, action);
                               });
  NotificationRequest request = alert_request();
  // A button that claims the body click's name is not offered: it could never be told apart.
  request.actions.push_back({"default", "Abrir"});
  ASSERT_EQ(service.show(request), std::nullopt);
  ASSERT_EQ(service.show(alert_request()), std::nullopt);
  const nlohmann::json list = shown(bus_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["actions"],
            nlohmann::json({"approve", "Aprovar", "reject", "Rejeitar", "postpone", "Adiar"}));

  // The server reports a click on the body as the action "default"; keys that were never
  // offered are not buttons either.
  press(bus_, list[0]["id"], "default");
  press(bus_, list[1]["id"], "no-such-button");
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(pressed_.empty());
}

TEST_F(DesktopNotificationsTest, AServerThatDoesNotAnswerIsARefusalWithinTheLimit) {
  auto server = start_bus_helper("notification_server.py", {"--hang"});
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal", nullptr);
  NotificationRequest plain;
  plain.title = "Done";
  plain.body = "Build finished";
  for (const NotificationRequest& request : {plain, alert_request()}) {
    const auto refused = service.show(request);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("show notification: ", 0), 0u) << *refused;
    EXPECT_NE(refused->find("Timeout"), std::string::npos) << *refused;
  }
}

TEST_F(DesktopNotificationsTest, PlainNotificationsHaveNoButtonsAndReportNothing) {
  auto server = start_bus_helper("notification_server.py");
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal",
                               [this](const std::string& tag, const std::string& action) {
                                 pressed_.emplace_back(tag, action);
                               });
  NotificationRequest plain;
  plain.title = "Done";
  plain.body = "Build finished";
  ASSERT_EQ(service.show(plain), std::nullopt);
  ASSERT_EQ(service.show(plain), std::nullopt);  // no de-duplication
  const nlohmann::json list = shown(bus_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["actions"], nlohmann::json::array());

  // A click on the notification itself ("default") is not reported.
  press(bus_, list[0]["id"], "default");
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(pressed_.empty());
}

TEST_F(DesktopNotificationsTest, MarkupIsEscapedForAServerThatReadsIt) {
  NotificationRequest hostile;
  hostile.title = "<a href=\"https://example.com\">Tom & Jerry</a>";
  hostile.body = "<img src=\"file:///etc/passwd\"> a < b > c";
  struct Case {
    std::vector<std::string> options;
    const char* title;
    const char* body;
  };
  for (const Case& c : {
           Case{{}, "&lt;a href=\"https://example.com\"&gt;Tom &amp; Jerry&lt;/a&gt;",
                "&lt;img src=\"file:///etc/passwd\"&gt; a &lt; b &gt; c"},
           // A server that shows the text as it is gets it as it is.
           Case{{"--plain-text"}, hostile.title.c_str(), hostile.body.c_str()},
       }) {
    auto server = start_bus_helper("notification_server.py", c.options);
    DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal", nullptr);
    ASSERT_EQ(service.show(hostile), std::nullopt);
    const nlohmann::json list = shown(bus_);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["summary"], c.title);
    EXPECT_EQ(list[0]["body"], c.body);
  }
}

TEST_F(DesktopNotificationsTest, AServerWithoutButtonsShowsThePlainNotification) {
  auto server = start_bus_helper("notification_server.py", {"--no-actions"});
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal", nullptr);
  ASSERT_EQ(service.show(alert_request()), std::nullopt);
  const nlohmann::json list = shown(bus_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["summary"], "Claude needs approval");
  EXPECT_EQ(list[0]["actions"], nlohmann::json::array());
}

TEST_F(DesktopNotificationsTest, OnlyTheServerItselfCanPressAButton) {
  auto server = start_bus_helper("notification_server.py");
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal",
                               [this](const std::string& tag, const std::string& action) {
                                 pressed_.emplace_back(tag, action);
                               });
  ASSERT_EQ(service.show(alert_request()), std::nullopt);
  const std::uint32_t id = shown(bus_)[0]["id"];
  // Another peer on the bus sends the server's signal under its own name.
  GDBusConnection* intruder = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(intruder, nullptr);
  g_dbus_connection_emit_signal(intruder, nullptr, kPath, kServer, "ActionInvoked",
                                g_variant_new("(us)", id, "approve"), nullptr);
  g_dbus_connection_flush_sync(intruder, nullptr, nullptr);
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(pressed_.empty());
  g_object_unref(intruder);

  press(bus_, id, "approve");
  ASSERT_TRUE(pump_until([&] { return !pressed_.empty(); }));
  EXPECT_EQ(pressed_.front().second, "approve");
}

TEST_F(DesktopNotificationsTest, NoServerIsARefusalWithItsMessage) {
  DesktopNotifications service("QU0RVEX Terminal", "com.marlet.quorvexterminal", nullptr);
  const auto refused = service.show(alert_request());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->rfind("show notification: ", 0), 0u) << *refused;
  EXPECT_NE(refused->find("org.freedesktop.Notifications"), std::string::npos) << *refused;
}

}  // namespace
}  // namespace quorvex::platform::gtk
