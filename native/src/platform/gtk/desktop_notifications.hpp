// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Buttons are offered when the request has some and the server can show them; a
// press comes back on the main thread as (tag, action id).
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "notification_request.hpp"

namespace quorvex::platform::gtk {

class DesktopNotifications final : public notifications::NotificationService {
 public:
  // Main thread: the server's signals are delivered on the main loop. `app_name` and
  // `desktop_entry` tell the server whose notification it is.
  DesktopNotifications(std::string app_name, std::string desktop_entry,
                       notifications::NotificationActionHandler on_action);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Any thread. Blocks until the server has answered (or refused) the request.
  std::optional<std::string> show(const notifications::NotificationRequest& request) override;

 private:
  static void on_signal(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);
  bool server_shows_actions();

  const std::string app_name_;
  const std::string desktop_entry_;
  const notifications::NotificationActionHandler on_action_;
  GDBusConnection* connection_ = nullptr;
  std::string connection_error_;
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;
  // Notifications shown with buttons, by the server's id; written by workers, read on the main
  // thread when a button is pressed.
  std::mutex tags_mutex_;
  std::map<guint32, std::string> tags_;
};

}  // namespace quorvex::platform::gtk
