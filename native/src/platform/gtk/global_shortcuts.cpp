#include "platform/gtk/global_shortcuts.hpp"

#include <keybinder.h>

#include <memory>
#include <vector>

namespace quorvex::platform::gtk {
namespace {

void initialise() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  keybinder_init();
  // Cooked accelerators consume Shift when it changes the key's symbol, so "<Ctrl><Shift>T"
  // would never match a real Ctrl+Shift+T.
  keybinder_set_use_cooked_accelerators(FALSE);
}

void on_key(const char*, void* data) { (*static_cast<std::function<void()>*>(data))(); }

// The handlers live as long as their grabs: until the process ends.
std::vector<std::unique_ptr<std::function<void()>>>& handlers() {
  static std::vector<std::unique_ptr<std::function<void()>>> all;
  return all;
}

}  // namespace

bool global_shortcuts_supported() {
  initialise();
  return keybinder_supported() != FALSE;
}

Result<void> grab_global_shortcut(const std::string& gtk_accelerator,
                                  std::function<void()> on_press) {
  initialise();
  auto handler = std::make_unique<std::function<void()>>(std::move(on_press));
  if (!keybinder_bind(gtk_accelerator.c_str(), on_key, handler.get())) {
    return make_error("global-shortcut", "register global shortcut " + gtk_accelerator +
                                             ": the key combination is taken or not available");
  }
  handlers().push_back(std::move(handler));
  return {};
}

}  // namespace quorvex::platform::gtk
