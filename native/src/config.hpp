// The embedded configuration: everything the shell needs to know about this application,
// fixed at build time. There is no configuration file and no user setting.
#pragma once

#include <string>
#include <string_view>

#include "shell/permissions.hpp"
#include "shell/result.hpp"

namespace quorvex::config {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct WindowConfig {
  std::string label;
  std::string page;  // path inside the embedded content
  std::string title;
  int width = 0, height = 0;          // logical pixels
  int min_width = 0, min_height = 0;  // logical pixels
  bool centred = false;
  bool dark = false;
  bool resizable = true;
  bool decorated = true;
  bool zoom_hotkeys = false;
  bool drag_and_drop = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string shell_version;  // version of the desktop-shell framework the program is built on
  WindowConfig window;        // the one window, created at start-up
  std::string content_security_policy;
  std::string deep_link_block;  // JSON, the deep-link service's configuration block
  std::string updater_block;    // JSON, the update service's configuration block
  std::string update_endpoint;
  std::string update_pubkey;
  shell::PermissionSet permissions;
};

// Builds the configuration from the compiled-in values; fails when one of them does not parse
// (the version, a plug-in block), which makes start-up fail.
Result<AppConfig> build_app_config();

}  // namespace quorvex::config
