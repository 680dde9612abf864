#include "command_dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::commands {
namespace {

using nlohmann::json;
using notifications::NotificationAction;
using notifications::NotificationRequest;
using notifications::NotificationService;

class RecordingNotifications : public NotificationService {
 public:
  std::optional<std::string> show(const NotificationRequest& request) override {
    shown.push_back(request);
    return refusal;
  }
  std::vector<NotificationRequest> shown;
  std::optional<std::string> refusal;
};

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() {
    context.build = {"0.24.0", "macos", "aarch64", "quorvex-shell 1.0"};
    context.handle_deep_link = [this](const std::string& url) { deep_links.push_back(url); };
    context.notifications = &notifications;
  }

  CommandAnswer run(const char* name, const json& args) {
    const auto command = find_command(name);
    EXPECT_TRUE(command) << name;
    return run_command(*command, args, context);
  }

  static std::string answer_text(const CommandAnswer& answer) {
    if (const auto* error = std::get_if<CommandError>(&answer)) return "error: " + error->message;
    return std::get<nlohmann::ordered_json>(answer).dump();
  }

  RecordingNotifications notifications;
  std::vector<std::string> deep_links;
  CommandContext context;
};

TEST_F(CommandsTest, OnlyTheFiveNamesAreRegisteredExactly) {
  for (const char* name : {"get_app_version", "get_platform_info", "handle_deep_link",
                           "show_native_notification", "request_notification_permission"}) {
    const auto command = find_command(name);
    ASSERT_TRUE(command) << name;
    EXPECT_EQ(command_name(*command), name);
  }
  for (const char* name :
       {"minimize_to_tray", "restore_from_tray", "update_tray_status", "Get_app_version",
        "GET_PLATFORM_INFO", "get_app_version ", " get_app_version", "get_app_versio", "",
        "plugin:notification|request_permission"}) {
    EXPECT_FALSE(find_command(name)) << name;
  }
  EXPECT_FALSE(find_command(std::string_view("get_app_version\0", 16)));
}

TEST_F(CommandsTest, AnswersKeepTheirKeyOrder) {
  EXPECT_EQ(answer_text(run("get_app_version", json::object())),
            R"({"version":"0.24.0","platform":"macos","arch":"aarch64",)"
            R"("shell_version":"quorvex-shell 1.0"})");
  EXPECT_EQ(answer_text(run("get_platform_info", json::object())),
            R"({"arch":"aarch64","is_desktop":true,"os":"macos"})");
  // Arguments a command does not declare change nothing.
  EXPECT_EQ(answer_text(run("get_platform_info", {{"os", "windows"}})),
            R"({"arch":"aarch64","is_desktop":true,"os":"macos"})");
  EXPECT_EQ(answer_text(run("request_notification_permission", json::object())), "true");
  EXPECT_EQ(answer_text(run("request_notification_permission", nullptr)), "true");
}

TEST_F(CommandsTest, BuildTargetNamesComeFromTheCompiler) {
  EXPECT_NE(build_platform(), "unknown");
  EXPECT_NE(build_arch(), "unknown");
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(build_platform(), "linux");
  EXPECT_EQ(build_arch(), "x86_64");
#endif
}

TEST_F(CommandsTest, ArgumentErrorsNameTheCommandAndKeyAndRunNothing) {
  struct Case {
    const char* command;
    json args;
    const char* expected;
  };
  const Case cases[] = {
      {"handle_deep_link", json::object(),
       R"(error: command handle_deep_link: missing required argument "url")"},
      {"handle_deep_link", nullptr,
       R"(error: command handle_deep_link: missing required argument "url")"},
      {"handle_deep_link",
       {{"url", 5}},
       R"(error: command handle_deep_link: argument "url" must be text)"},
      {"handle_deep_link",
       {{"URL", "quorvex:///pair"}},
       R"(error: command handle_deep_link: missing required argument "url")"},
      {"show_native_notification",
       {{"title", "Alert"}},
       R"(error: command show_native_notification: missing required argument "body")"},
      {"show_native_notification",
       {{"body", "text"}},
       R"(error: command show_native_notification: missing required argument "title")"},
      {"show_native_notification",
       {{"title", nullptr}, {"body", "x"}},
       R"(error: command show_native_notification: argument "title" must be text)"},
      {"show_native_notification",
       {{"title", "t"}, {"body", json::array()}},
       R"(error: command show_native_notification: argument "body" must be text)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_text(run(c.command, c.args)), c.expected) << c.args.dump();
  }
  EXPECT_TRUE(notifications.shown.empty());
  EXPECT_TRUE(deep_links.empty());
}

TEST_F(CommandsTest, HandleDeepLinkPassesTheTextOnAndAnswersNull) {
  EXPECT_EQ(answer_text(run("handle_deep_link", {{"url", "quorvex:///pair?code=1"}})), "null");
  EXPECT_EQ(answer_text(run("handle_deep_link", {{"url", "not a url"}})), "null");
  EXPECT_EQ(deep_links, (std::vector<std::string>{"quorvex:///pair?code=1", "not a url"}));
}

TEST_F(CommandsTest, ShowNativeNotificationShowsTitleBodyAndButtons) {
  const json args = {
      {"title", "Claude needs approval"},
      {"body", "rm -rf build/ \"quoted\" </script>"},
      {"severity", "critical"},
      {"tag", "alert-7"},
      {"actions",
       {{{"id", "approve"}, {"title", "Aprovar"}},
        {{"id", "reject"}, {"title", "Rejeitar"}},
        {{"id", 3}, {"title", "broken"}},
        {{"id", "default"}, {"title", "clash with a click on the notification"}},
        "postpone",
        {{"id", "postpone"}, {"title", "Adiar"}}}},
  };
  EXPECT_EQ(answer_text(run("show_native_notification", args)), "null");
  EXPECT_EQ(answer_text(run("show_native_notification", args)), "null");
  ASSERT_EQ(notifications.shown.size(), 2u);  // no de-duplication
  const NotificationRequest& shown = notifications.shown[0];
  EXPECT_EQ(shown.title, "Claude needs approval");
  EXPECT_EQ(shown.body, "rm -rf build/ \"quoted\" </script>");
  EXPECT_EQ(shown.tag, "alert-7");
  EXPECT_EQ(shown.actions,
            (std::vector<NotificationAction>{
                {"approve", "Aprovar"}, {"reject", "Rejeitar"}, {"postpone", "Adiar"}}));
}

TEST_F(CommandsTest, ButtonsNeedATag) {
  const json actions = {{{"id", "approve"}, {"title", "Aprovar"}}};
  for (const json& tag : {json(nullptr), json(""), json(7)}) {
    notifications.shown.clear();
    json args = {{"title", "t"}, {"body", "b"}, {"actions", actions}};
    if (!tag.is_null()) args["tag"] = tag;
    EXPECT_EQ(answer_text(run("show_native_notification", args)), "null");
    ASSERT_EQ(notifications.shown.size(), 1u);
    EXPECT_TRUE(notifications.shown[0].actions.empty()) << tag.dump();
    EXPECT_EQ(notifications.shown[0].tag, "");
  }
}

TEST_F(CommandsTest, NotificationRefusalRejectsWithTheServiceText) {
  notifications.refusal =
      "show notification: The name org.freedesktop.Notifications was not "
      "provided by any .service files";
  EXPECT_EQ(answer_text(run("show_native_notification", {{"title", "t"}, {"body", "b"}})),
            "error: " + *notifications.refusal);
}

}  // namespace
}  // namespace quorvex::commands
