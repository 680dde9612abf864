#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include "config.hpp"

namespace quorvex::shell {
namespace {

TEST(Permissions, AllowsOnlyTheMainWindowShowingApplicationContent) {
  const PermissionSet granted = config::build_app_config().value().permissions;
  struct Case {
    std::string label;
    std::string url;
    std::string operation;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "quorvex-app://app/index.html", "plugin:event|listen", true},
      {"main", "quorvex-app://app/app/", "plugin:notification|request_permission", true},
      {"main", "quorvex-app://app", "plugin:window|show", true},
      {"main", "quorvex-app://app/app/#pair=x", "plugin:window|set_focus", true},
      {"main", "quorvex-app://app/app/", "get_app_version", true},  // own command: no entry
      {"other", "quorvex-app://app/app/", "plugin:event|listen", false},
      {"other", "quorvex-app://app/app/", "get_app_version", true},
      {"main", "http://127.0.0.1:8000/", "plugin:event|listen", false},
      {"main", "https://example.com/app/", "get_app_version", false},
      {"main", "quorvex-app://app.example.com/", "plugin:event|listen", false},
      {"main", "quorvex-app://app@example.com/", "plugin:event|listen", false},
      {"main", "quorvex-app://apps/", "plugin:event|listen", false},
      {"main", "QUORVEX-APP://other/", "plugin:event|listen", false},
      {"main", "about:blank", "plugin:event|listen", false},
      {"main", "", "plugin:event|listen", false},
      {"main", "quorvex-app://app/app/", "plugin:opener|open_url", false},
      {"main", "quorvex-app://app/app/", "plugin:updater|check", false},
      {"main", "quorvex-app://app/app/", "plugin:window|close", false},
      {"main", "quorvex-app://app/app/", "plugin:event|LISTEN", false},
  };
  for (const Case& c : cases) {
    const Result<void> result = check_permission(granted, {c.label, c.url}, c.operation);
    EXPECT_EQ(result.ok(), c.allowed) << c.label << " " << c.url << " " << c.operation;
    if (!result.ok()) {
      EXPECT_EQ(result.error().code, "permission-denied");
      EXPECT_NE(result.error().message.find(c.operation), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvex::shell
