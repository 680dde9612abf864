// System-wide key combinations through X11 key grabs (keybinder). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "shell/result.hpp"

namespace quorvex::platform::gtk {

// Whether the display lets an application grab keys for itself (X11 does, Wayland does not).
bool global_shortcuts_supported();

// Grabs `gtk_accelerator` ("<Ctrl><Shift>T") for the whole display; `on_press` runs on the main
// thread once per key press. Fails when the accelerator cannot be read or another client
// already holds the combination. The grab lasts until the process ends.
Result<void> grab_global_shortcut(const std::string& gtk_accelerator,
                                  std::function<void()> on_press);

}  // namespace quorvex::platform::gtk
