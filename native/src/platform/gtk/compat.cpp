#include "platform/gtk/compat.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvex::platform::gtk {
namespace {

bool has_render_node() {
  std::error_code error;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (node.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Sets an environment variable for as long as it lives, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// libglvnd's libEGL reads its list of vendors (the drivers it may load) once, at the first EGL
// call of the process, from __EGL_VENDOR_LIBRARY_FILENAMES when that is set. One call while it
// names no vendor leaves the process without any: WebKit's EGL display then fails, which it
// takes as "no hardware acceleration" (what these views use anyway). Another libEGL ignores the
// variable and nothing changes.
void load_no_egl_vendor() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  if (egl == nullptr) return;
  using QueryString = const char* (*)(void* display, std::int32_t name);
  auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (query != nullptr) {
    constexpr std::int32_t kEglExtensions = 0x3055;
    ScopedVariable no_vendor("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null");
    query(nullptr, kEglExtensions);  // EGL_NO_DISPLAY: the client extensions, from every vendor
  }
  // libEGL stays loaded: WebKit links it.
}

}  // namespace

bool init_gtk_without_gl() {
  if (has_render_node()) return gtk_init_check(nullptr, nullptr);
  load_no_egl_vendor();
  // GDK reads GDK_GL once, while it opens the display; a setting of the user's is kept.
  if (std::getenv("GDK_GL") != nullptr) return gtk_init_check(nullptr, nullptr);
  ScopedVariable no_gl("GDK_GL", "disable");
  return gtk_init_check(nullptr, nullptr);
}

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
