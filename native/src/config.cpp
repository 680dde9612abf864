#include "config.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>

#ifndef QUORVEX_UPDATE_ENDPOINT
#error "QUORVEX_UPDATE_ENDPOINT must be set by the build"
#endif
#ifndef QUORVEX_UPDATE_PUBKEY
#error "QUORVEX_UPDATE_PUBKEY must be set by the build"
#endif
// The update test builds the application as two versions of itself; every other build is this one.
#ifndef QUORVEX_APP_VERSION
#define QUORVEX_APP_VERSION "0.24.0"
#endif

namespace quorvex::config {
namespace {

// The window that may call native operations loads only its own content and runs no eval. It
// connects to the application's own scheme and to the paired host, whose address is known only
// after pairing: its pairing endpoints over HTTP(S) and its WebSocket. No media at all.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http: https: ws: wss:; "
    "media-src 'none'; object-src 'none'; base-uri 'self'; form-action 'self';";

// The operations granted to the main window, by service.
struct ServiceGrant {
  std::string_view service;
  std::initializer_list<std::string_view> operations;
};

const std::array<ServiceGrant, 13> kGrants = {{
    {"app",
     {"name", "version", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
      "register_listener", "remove_listener"}},
    {"deep-link", {"get_current"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"global-shortcut", {"is_registered", "register", "unregister"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu_for_nsapp",
      "set_as_windows_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
      "is_checked", "set_checked", "set_accelerator", "set_icon"}},
    {"notification",
     {"is_permission_granted", "permission_state", "request_permission", "notify", "get_pending",
      "get_active", "cancel", "cancel_all", "remove_active", "remove_all_active", "create_channel",
      "delete_channel", "list_channels", "register_action_types", "register_listener",
      "remove_listener"}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"resources", {"close"}},
    // The page's secure credential store (the refresh token in the desktop's secret service).
    {"secret-store", {"get", "set", "remove"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_title", "set_tooltip", "set_visible", "set_temp_dir_path",
      "set_show_menu_on_left_click", "set_icon_with_as_template"}},
    {"webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
      "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
      "is_visible", "is_enabled", "is_always_on_top", "is_on_all_workspaces", "is_shadowed",
      "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
      "cursor_position", "theme", "show", "hide", "set_focus", "internal_toggle_maximize"}},
}};

Result<unsigned> parse_number(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || (text.size() > 1 && text.front() == '0')) {
    return make_error("bad-version", "parse version number: \"" + std::string(text) + "\"");
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return make_error("bad-version", "parse version number: \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (version.pre_release.empty()) {
      return make_error("bad-version", "parse version: empty pre-release in " + std::string(text));
    }
  }
  std::array<unsigned*, 3> parts = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) {
      return make_error("bad-version", "parse version: \"" + std::string(text) + "\" is not X.Y.Z");
    }
    Result<unsigned> number = parse_number(core.substr(0, dot));
    if (!number) return number.error();
    *parts[i] = number.value();
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return version;
}

Result<AppConfig> build_app_config() {
  AppConfig config;
  config.product_name = "QU0RVEX Terminal";
  config.version = QUORVEX_APP_VERSION;
  config.identifier = "com.marlet.quorvexterminal";
  config.package_name = "quorvex-terminal";
  config.package_description = "QU0RVEX Terminal - Native desktop wrapper for remote terminal";
  config.shell_version = "0.1.0";
  Result<SemanticVersion> version = parse_semantic_version(config.version);
  if (!version) return version.error();
  config.semantic_version = version.value();

  config.window = WindowConfig{.label = "main",
                               .page = "index.html",
                               .title = "QU0RVEX Terminal",
                               .width = 420,
                               .height = 800,
                               .min_width = 380,
                               .min_height = 600,
                               .centred = true,
                               .dark = true};
  config.content_security_policy = std::string(kContentSecurityPolicy);

  config.update_endpoint = QUORVEX_UPDATE_ENDPOINT;
  config.update_pubkey = QUORVEX_UPDATE_PUBKEY;
  const nlohmann::json deep_link = {{"enabled", true}, {"schemes", {"quorvex"}}};
  // Without an endpoint the build has no update check: the block lists none and is inactive.
  const bool updates = !config.update_endpoint.empty();
  const nlohmann::json updater = {
      {"endpoints", updates ? nlohmann::json::array({config.update_endpoint})
                            : nlohmann::json::array()},
      {"pubkey", config.update_pubkey},
      {"active", updates},
      {"dialog", false}};
  config.deep_link_block = deep_link.dump();
  config.updater_block = updater.dump();
  if (updates) {
#ifndef QUORVEX_UPDATE_ALLOW_PLAIN_HTTP  // only the update test's builds, on loopback
    if (!config.update_endpoint.starts_with("https://")) {
      return make_error("bad-config", "read update endpoint: not an https address");
    }
#endif
    if (config.update_pubkey.empty()) {
      return make_error("bad-config", "read update key: an endpoint is set but no public key");
    }
  }

  config.permissions.window_label = config.window.label;
  for (const ServiceGrant& grant : kGrants) {
    for (std::string_view operation : grant.operations) {
      config.permissions.operations.insert("plugin:" + std::string(grant.service) + "|" +
                                           std::string(operation));
    }
  }
  return config;
}

}  // namespace quorvex::config
