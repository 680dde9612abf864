#include "platform/gtk/compat.hpp"

#include <cstdlib>
#include <filesystem>

namespace quorvex::platform::gtk {

void choose_renderer() {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  std::error_code error;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (node.path().filename().string().starts_with("renderD")) return;
  }
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace quorvex::platform::gtk
