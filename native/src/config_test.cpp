#include "config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace quorvex::config {
namespace {

TEST(Config, HoldsTheApplicationIdentityAndWindow) {
  Result<AppConfig> built = build_app_config();
  ASSERT_TRUE(built.ok()) << built.error().message;
  const AppConfig& config = built.value();
  EXPECT_EQ(config.product_name, "QU0RVEX Terminal");
  EXPECT_EQ(config.version, "0.24.0");
  EXPECT_EQ(config.semantic_version.minor, 24u);
  EXPECT_EQ(config.identifier, "com.marlet.quorvexterminal");
  EXPECT_EQ(config.package_name, "quorvex-terminal");
  EXPECT_EQ(config.package_description,
            "QU0RVEX Terminal - Native desktop wrapper for remote terminal");
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.page, "index.html");
  EXPECT_EQ(config.window.title, "QU0RVEX Terminal");
  EXPECT_EQ(std::make_pair(config.window.width, config.window.height), std::make_pair(420, 800));
  EXPECT_EQ(std::make_pair(config.window.min_width, config.window.min_height),
            std::make_pair(380, 600));
  EXPECT_TRUE(config.window.centred);
  EXPECT_TRUE(config.window.dark);
  EXPECT_FALSE(config.window.zoom_hotkeys);
  EXPECT_EQ(config.content_security_policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src "
            "'self' http: https: ws: wss:; media-src 'none'; object-src 'none'; base-uri 'self'; "
            "form-action 'self';");
}

TEST(Config, CarriesThePluginBlocks) {
  const AppConfig config = build_app_config().value();
  const auto deep_link = nlohmann::json::parse(config.deep_link_block);
  EXPECT_EQ(deep_link, nlohmann::json::parse(R"({"enabled":true,"schemes":["quorvex"]})"));
  const auto updater = nlohmann::json::parse(config.updater_block);
  EXPECT_EQ(updater["dialog"], false);
  if (config.update_endpoint.empty()) {
    // A build that names no update host (the default) has no active update check.
    EXPECT_EQ(updater["endpoints"], nlohmann::json::array());
    EXPECT_EQ(updater["active"], false);
    return;
  }
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const std::string endpoint = updater["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/releases/latest.json"));
  EXPECT_EQ(endpoint.find('{'), std::string::npos);  // no placeholders: one document for all
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(updater["active"], true);
}

TEST(Config, GrantsExactlyTheOperationsOfEachService) {
  const AppConfig config = build_app_config().value();
  EXPECT_EQ(config.permissions.window_label, "main");
  std::map<std::string, int> per_service;
  for (const std::string& operation : config.permissions.operations) {
    ASSERT_TRUE(operation.starts_with("plugin:")) << operation;
    per_service[operation.substr(7, operation.find('|') - 7)]++;
  }
  const std::map<std::string, int> expected = {
      {"app", 8},    {"deep-link", 1}, {"event", 4},         {"global-shortcut", 3},
      {"image", 5},  {"menu", 22},     {"notification", 16}, {"path", 8},
      {"resources", 1}, {"secret-store", 3}, {"tray", 12}, {"webview", 4}, {"window", 31}};
  EXPECT_EQ(per_service, expected);
  // The 115 operations of the framework's services, and the secure credential store's three.
  EXPECT_EQ(config.permissions.operations.size(), 118u);
  for (const char* refused :
       {"plugin:updater|check", "plugin:opener|open_url", "plugin:shell|open",
        "plugin:window|close", "plugin:window|set_size", "plugin:window|set_title",
        "plugin:window|minimize", "plugin:fs|read_file", "plugin:clipboard-manager|read_text",
        "plugin:http|fetch", "plugin:process|exit", "plugin:dialog|open"}) {
    EXPECT_FALSE(config.permissions.operations.contains(refused)) << refused;
  }
}

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
  EXPECT_TRUE(parse_semantic_version("0.24.0").ok());
  Result<SemanticVersion> full = parse_semantic_version("1.2.3-beta.1+build.5");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().patch, 3u);
  EXPECT_EQ(full.value().pre_release, "beta.1");
  EXPECT_EQ(full.value().build, "build.5");
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "1.2.3-", "-1.2.3",
                          "1.2.3 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace quorvex::config
