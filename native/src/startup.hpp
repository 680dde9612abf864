// Start-up helpers of the program: the embedded context, built on a thread of its own with a
// large stack, and the messages and exit statuses of a failed start.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace quorvex::startup {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kThreadFailedMessage = "unable to create thread with 8MiB stack";
inline constexpr const char* kContextFailedMessage =
    "error: the generated context failed during creation";

// Assembles the configuration, the asset table and the window icon.
Result<shell::Context> build_embedded_context(bool automation);

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Fails with "thread" when
// the thread cannot be created, with "context" when `build` fails or throws.
Result<shell::Context> build_context_on_thread(
    const std::function<Result<shell::Context>()>& build);

// Takes the program's own options out of argv (they never reach GApplication).
struct Options {
  bool automation = false;
};
Options take_options(int& argc, char** argv);

}  // namespace quorvex::startup
