#include "notifications.hpp"

namespace quorvex::notifications {
namespace {

class NotificationService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "notification"; }

  Result<void> initialise(shell::Application& app) override {
    // The desktop shows notifications without asking; permission is always granted.
    const auto granted = [](shell::Json answer) {
      return [answer](shell::Application&, const shell::InvokeRequest&, shell::ReplyFn reply) {
        reply(answer);
      };
    };
    app.register_operation("plugin:notification|is_permission_granted", granted(true));
    app.register_operation("plugin:notification|permission_state", granted("granted"));
    app.register_operation("plugin:notification|request_permission", granted("granted"));
    app.register_operation(
        "plugin:notification|notify",
        [](shell::Application&, const shell::InvokeRequest&, shell::ReplyFn reply) {
          // The desktop notification backend plugs in here.
          reply(make_error("unavailable", "show notification: no notification backend yet"));
        });
    return {};
  }
};

}  // namespace

std::unique_ptr<shell::PluginService> make_notification_service() {
  return std::make_unique<NotificationService>();
}

void start_notification_task(shell::Application&) {}

}  // namespace quorvex::notifications
