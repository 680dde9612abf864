#include "platform/gtk/compat.hpp"

#include <cstdlib>
#include <filesystem>

namespace quorvex::platform::gtk {
namespace {

bool has_render_node() {
  std::error_code error;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (node.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

void choose_renderer() {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  if (!has_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

void choose_view_renderer(WebKitSettings* settings) {
  if (has_render_node()) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webgl(settings, FALSE);
}

}  // namespace quorvex::platform::gtk
