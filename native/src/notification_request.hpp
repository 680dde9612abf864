// What a page asks the notification service to show, and the service interface that shows it.
// Platform-free: each desktop backend implements NotificationService (see shell/desktop.hpp).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::notifications {

// One button on a notification: `id` comes back in "notification-action", `title` is shown.
struct NotificationAction {
  std::string id;
  std::string title;

  bool operator==(const NotificationAction&) const = default;
};

struct NotificationRequest {
  std::string title;
  std::string body;
  // Identifies the notification to the page when one of its buttons is pressed.
  std::string tag;
  // Buttons, shown only when `tag` is set and the desktop's notification server can show them.
  std::vector<NotificationAction> actions;
};

// Reads the optional `tag` and `actions` keys of a show request. Malformed entries are dropped
// (the notification is still shown, with the buttons that were well-formed); without a text
// `tag` no button is kept, since a press could not be told apart from another notification's.
void read_notification_extras(const nlohmann::json& args, NotificationRequest& request);

// The desktop notification service. Implementations are thread-safe: commands call `show` from
// worker threads.
class NotificationService {
 public:
  virtual ~NotificationService() = default;

  // Hands the notification to the desktop. Returns the service's error text when the request is
  // refused; what happens after the hand-over is not reported.
  virtual std::optional<std::string> show(const NotificationRequest& request) = 0;
};

// Called (on the main thread) with the tag and action id when a button of a notification is
// pressed.
using NotificationActionHandler =
    std::function<void(const std::string& tag, const std::string& action_id)>;

}  // namespace quorvex::notifications
