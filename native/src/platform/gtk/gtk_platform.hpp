// The GTK 3 + WebKitGTK 4.1 backend of the shell framework.
#pragma once

#include <memory>

#include "shell/platform.hpp"

namespace quorvex::platform::gtk {

// `argv` is what GApplication gets (links to open); the caller has already taken its own
// options out of it.
std::unique_ptr<shell::Platform> make_gtk_platform(int argc, char** argv);

}  // namespace quorvex::platform::gtk
