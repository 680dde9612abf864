// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Buttons are offered when the request has some and the server can show them; a
// press comes back on the main thread as (tag, action id).
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <string>

#include "notification_request.hpp"

namespace quorvex::platform::gtk {

class DesktopNotifications final : public notifications::NotificationService {
 public:
  // How long one call to the server may take before the request is refused: a server that does
  // not answer costs a notification, never the caller's thread for longer.
  static constexpr int kCallLimitMs = 5000;

  // Main thread: the server's signals are delivered on the main loop. `app_name` and
  // `desktop_entry` tell the server whose notification it is.
  DesktopNotifications(std::string app_name, std::string desktop_entry,
                       notifications::NotificationActionHandler on_action);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Any thread. Blocks until the server has answered (or refused) the request, at most
  // kCallLimitMs per call to it.
  std::optional<std::string> show(const notifications::NotificationRequest& request) override;

 private:
  static void on_signal(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);
  struct Capabilities {
    bool actions = false;  // shows buttons
    bool markup = false;   // reads the text as markup ("body-markup")
  };
  // What the server does with a notification; an error text when it did not answer in time.
  std::variant<Capabilities, std::string> server_capabilities();

  const std::string app_name_;
  const std::string desktop_entry_;
  const notifications::NotificationActionHandler on_action_;
  GDBusConnection* connection_ = nullptr;
  std::string connection_error_;
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;
  // Notifications shown with buttons, by the server's id: their tag and the ids of their
  // buttons. Written by workers, read on the main thread when a button is pressed.
  struct Shown {
    std::string tag;
    std::set<std::string> actions;
  };
  std::mutex tags_mutex_;
  std::map<guint32, Shown> tags_;
};

}  // namespace quorvex::platform::gtk
