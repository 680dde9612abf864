// The update plug-in service: holds the "updater" configuration block. The page has no
// operation on it; the update task runs from native code only.
#pragma once

#include <filesystem>
#include <memory>

#include "shell/application.hpp"

namespace quorvex::update_service {

std::unique_ptr<shell::PluginService> make_update_service();

// Starts the update task on the task runtime and returns at once. The task reads the "updater"
// block (endpoint and public key) and the running version; every failure ends it silently. After
// an install over `executable` it asks the application, on the main thread, to exit in order and
// restart. Does nothing when the executable is unknown (empty).
void start_update_task(shell::Application& app, const std::filesystem::path& executable);

// Called before the application is destroyed: a task that finishes afterwards restarts nothing.
void forget_application();

}  // namespace quorvex::update_service
