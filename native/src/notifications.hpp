// Native notifications: the notification plug-in service (its page operations: permission and
// show), the start-up task, and the service the show command uses. A pressed notification button
// reaches the pages as the event "notification-action" {notification_tag, action_id}.
#pragma once

#include <memory>

#include "notification_request.hpp"
#include "shell/application.hpp"

namespace quorvex::notifications {

inline constexpr std::string_view kNotificationActionEvent = "notification-action";

std::unique_ptr<shell::PluginService> make_notification_service();

// Step 1 of the start-up hook: starts the notification initialisation on the task runtime.
void start_notification_task(shell::Application& app);

// The desktop notification service registered with the application. It is registered before the
// start-up hook runs, so commands can count on it. Safe from any thread.
NotificationService& notification_service(shell::Application& app);

}  // namespace quorvex::notifications
