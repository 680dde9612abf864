// The desktop services on a Linux session: a StatusNotifierItem tray, X11 key grabs,
// org.freedesktop.Notifications and the Secret Service.
#pragma once

#include <memory>

#include "shell/desktop.hpp"

namespace quorvex::platform::gtk {

std::unique_ptr<shell::Desktop> make_desktop();

}  // namespace quorvex::platform::gtk
