#include "notifications.hpp"

#include "shell/desktop.hpp"

namespace quorvex::notifications {
namespace {

// Answers a show request made through the plug-in's own "notify" operation: the options may sit
// at the top level or under "options".
NotificationRequest read_notify_options(const shell::Json& args) {
  const shell::Json& options =
      args.contains("options") && args["options"].is_object() ? args["options"] : args;
  NotificationRequest request;
  request.title = options.value("title", std::string());
  request.body = options.value("body", std::string());
  return request;
}

class NotificationPlugin final : public shell::PluginService {
 public:
  std::string_view name() const override { return "notification"; }

  Result<void> initialise(shell::Application& app) override {
    const config::AppConfig& config = app.context().config;
    shell::Desktop* desktop = app.desktop();
    if (desktop == nullptr) return make_error("notification", "no desktop notification service");
    // Button presses arrive on the main thread and go to every page that listens.
    backend_ = desktop->create_notifications(
        config.product_name, config.identifier,
        [&app](const std::string& tag, const std::string& action_id) {
          (void)app.emit(kNotificationActionEvent,
                         shell::Json{{"notification_tag", tag}, {"action_id", action_id}});
        });

    // The desktop shows notifications without asking; permission is always granted.
    const auto granted = [](shell::Json answer) {
      return [answer](shell::Application&, const shell::InvokeRequest&, shell::ReplyFn reply) {
        reply(answer);
      };
    };
    app.register_operation("plugin:notification|is_permission_granted", granted(true));
    app.register_operation("plugin:notification|permission_state", granted("granted"));
    app.register_operation("plugin:notification|request_permission", granted("granted"));
    app.register_operation("plugin:notification|notify", [this](shell::Application& app,
                                                                 const shell::InvokeRequest& request,
                                                                 shell::ReplyFn reply) {
      NotificationRequest notification = read_notify_options(request.args);
      app.runtime().spawn_blocking([this, notification = std::move(notification), reply = std::move(reply)] {
        if (auto refused = backend_->show(notification)) {
          reply(make_error("notification", *refused));
        } else {
          reply(shell::Json(nullptr));
        }
      });
    });
    return {};
  }

  NotificationService& backend() { return *backend_; }

 private:
  std::unique_ptr<NotificationService> backend_;
};

}  // namespace

std::unique_ptr<shell::PluginService> make_notification_service() {
  return std::make_unique<NotificationPlugin>();
}

NotificationService& notification_service(shell::Application& app) {
  return static_cast<NotificationPlugin*>(app.plugin("notification"))->backend();
}

void start_notification_task(shell::Application& app) {
  // Touches the service once, off the main thread, and ends; it shows and emits nothing.
  app.runtime().spawn([&app] { (void)notification_service(app); });
}

}  // namespace quorvex::notifications
