// Native notifications: the notification plug-in service (its page operations: permission and
// show) and the start-up task.
#pragma once

#include <memory>

#include "shell/application.hpp"

namespace quorvex::notifications {

std::unique_ptr<shell::PluginService> make_notification_service();

// Step 1 of the start-up hook: starts the notification initialisation on the task runtime.
void start_notification_task(shell::Application& app);

}  // namespace quorvex::notifications
