// The one place that chooses the windowing and desktop backend this build runs on. Each backend
// lives in its own folder beside this file and provides make_platform().
#pragma once

#include <memory>

#include "shell/platform.hpp"

namespace quorvex::platform {

// `argv` is what the backend may read (links to open); the caller has already taken its own
// options out of it. The result offers the desktop services too (shell::Platform::desktop()).
std::unique_ptr<shell::Platform> make_platform(int argc, char** argv);

}  // namespace quorvex::platform
