#include "shell/application.hpp"

#include <iostream>

namespace quorvex::shell {
namespace {

Result<std::string> string_argument(const InvokeRequest& request, std::string_view key) {
  const auto found = request.args.find(key);
  if (found == request.args.end() || !found->is_string()) {
    return make_error("invalid-argument", request.name + ": argument " + std::string(key) +
                                              " is missing or not a text");
  }
  return found->get<std::string>();
}

Result<std::int64_t> integer_argument(const InvokeRequest& request, std::string_view key) {
  const auto found = request.args.find(key);
  if (found == request.args.end() || !found->is_number_integer()) {
    return make_error("invalid-argument", request.name + ": argument " + std::string(key) +
                                              " is missing or not an integer");
  }
  return found->get<std::int64_t>();
}

// The window an operation acts on: the "label" argument, or the caller's own window.
std::string target_window(const InvokeRequest& request) {
  const auto label = request.args.find("label");
  if (label != request.args.end() && label->is_string()) return label->get<std::string>();
  return request.caller.window_label;
}

Json result_to_json(const Result<void>& result) {
  (void)result;
  return nullptr;
}

}  // namespace

Builder& Builder::plugin(std::unique_ptr<PluginService> service) {
  plugins_.push_back(std::move(service));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventListener listener) {
  window_listener_ = std::move(listener);
  return *this;
}

Result<std::unique_ptr<Application>> Builder::build(Context context,
                                                    std::unique_ptr<Platform> platform) {
  std::unique_ptr<Application> app(new Application(std::move(context), std::move(platform)));
  app->command_handler_ = std::move(command_handler_);
  app->setup_ = std::move(setup_);
  app->window_listener_ = std::move(window_listener_);

  Application* self = app.get();
  PlatformCallbacks callbacks;
  callbacks.invoke = [self](InvokeRequest request, ReplyFn reply) {
    self->handle_invoke(std::move(request), std::move(reply));
  };
  callbacks.window_event = [self](const std::string& label, const WindowEvent& event) {
    self->handle_window_event(label, event);
  };
  callbacks.page_committed = [self](const std::string& label) { self->listeners_.erase(label); };
  callbacks.open_urls = [self](const std::vector<std::string>& urls) {
    if (self->open_urls_listeners_.empty()) {
      self->pending_open_urls_.insert(self->pending_open_urls_.end(), urls.begin(), urls.end());
      return;
    }
    for (const auto& listener : self->open_urls_listeners_) listener(*self, urls);
  };
  if (Result<void> started = app->platform_->start(app->context_, std::move(callbacks)); !started) {
    return started.error();
  }
  app->register_core_operations();
  app->plugins_ = std::move(plugins_);
  for (const auto& service : app->plugins_) {
    if (Result<void> initialised = service->initialise(*app); !initialised) {
      return make_error(initialised.error().code, "initialise plug-in " +
                                                      std::string(service->name()) + ": " +
                                                      initialised.error().message);
    }
  }
  return app;
}

Application::Application(Context context, std::unique_ptr<Platform> platform)
    : context_(std::move(context)), platform_(std::move(platform)) {}

Application::~Application() {
  // Before any member goes: a running task may use the plug-ins, the platform or the context.
  tasks_.close();
}

int Application::run() {
  return platform_->run([this] {
    // The configured window exists before the start-up hook runs, so everything the hook
    // installs can find it by its label.
    if (Result<void> created = platform_->create_window(context_.config.window); !created) {
      std::cerr << "error: " << created.error().message << std::endl;
      platform_->quit(kExitStartupFailed);
      return;
    }
    ready_ = true;
    if (setup_) {
      if (Result<void> done = setup_(*this); !done) {
        std::cerr << "Failed to setup app: " << done.error().message << std::endl;
        platform_->quit(kExitStartupFailed);
      }
    }
  });
}

void Application::exit(int exit_status) { platform_->quit(exit_status); }

void Application::request_restart() {
  restart_requested_ = true;
  platform_->quit(kExitSuccess);
}

Result<void> Application::emit(std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) {
    return make_error("invalid-event", "emit event: invalid name \"" + std::string(event) + "\"");
  }
  const std::string message = event_message(event, payload);
  for (const auto& [label, events] : listeners_) {
    const auto subscribed = events.find(std::string(event));
    if (subscribed != events.end() && !subscribed->second.empty()) {
      platform_->deliver_event(label, message);
    }
  }
  return {};
}

Result<void> Application::emit_to(const std::string& label, std::string_view event,
                                  const Json& payload) {
  if (!is_valid_event_name(event)) {
    return make_error("invalid-event", "emit event: invalid name \"" + std::string(event) + "\"");
  }
  const auto window = listeners_.find(label);
  if (window == listeners_.end()) return {};
  const auto subscribed = window->second.find(std::string(event));
  if (subscribed != window->second.end() && !subscribed->second.empty()) {
    platform_->deliver_event(label, event_message(event, payload));
  }
  return {};
}

void Application::register_operation(std::string name, OperationHandler handler) {
  operations_[std::move(name)] = std::move(handler);
}

PluginService* Application::plugin(std::string_view name) const {
  for (const auto& service : plugins_) {
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

void Application::on_open_urls(OpenUrlsListener listener) {
  open_urls_listeners_.push_back(std::move(listener));
  if (!pending_open_urls_.empty()) {
    std::vector<std::string> urls = std::move(pending_open_urls_);
    pending_open_urls_.clear();
    for (const auto& each : open_urls_listeners_) each(*this, urls);
  }
}

bool Application::has_listener(std::string_view event) const {
  for (const auto& [label, events] : listeners_) {
    const auto subscribed = events.find(std::string(event));
    if (subscribed != events.end() && !subscribed->second.empty()) return true;
  }
  return false;
}

void Application::on_listen(std::function<void(Application&, const std::string& event)> listener) {
  listen_listeners_.push_back(std::move(listener));
}

void Application::handle_invoke(InvokeRequest request, ReplyFn reply) {
  // Replies always travel through the main loop, whichever thread answers.
  ReplyFn posted = [this, reply = std::move(reply)](Result<Json> answer) {
    post([reply, answer = std::move(answer)] { reply(answer); });
  };
  if (Result<void> allowed = check_permission(context_.config.permissions, request.caller,
                                              request.name);
      !allowed) {
    posted(allowed.error());
    return;
  }
  if (is_framework_operation(request.name)) {
    const auto operation = operations_.find(request.name);
    if (operation == operations_.end()) {
      posted(make_error("not-found", request.name + " not found: no service provides it"));
      return;
    }
    operation->second(*this, request, std::move(posted));
    return;
  }
  if (!command_handler_ || !command_handler_(*this, request, posted)) {
    posted(make_error("not-found", "command " + request.name + " not found"));
  }
}

void Application::handle_window_event(const std::string& label, const WindowEvent& event) {
  if (event.kind == WindowEvent::Kind::kDestroyed) listeners_.erase(label);
  if (window_listener_) window_listener_(*this, label, event);
}

void Application::register_core_operations() {
  // Events.
  register_operation("plugin:event|listen", [](Application& app, const InvokeRequest& request,
                                               ReplyFn reply) {
    Result<std::string> event = string_argument(request, "event");
    Result<std::int64_t> handler = integer_argument(request, "handler");
    if (!event) return reply(event.error());
    if (!handler) return reply(handler.error());
    if (!is_valid_event_name(event.value())) {
      return reply(make_error("invalid-event", "listen: invalid event name"));
    }
    app.listeners_[request.caller.window_label][event.value()].insert(handler.value());
    reply(Json(handler.value()));
    // After the reply, so that whatever a listener sends arrives once the page is subscribed.
    if (!app.listen_listeners_.empty()) {
      app.post([&app, event = event.value()] {
        for (const auto& listener : app.listen_listeners_) listener(app, event);
      });
    }
  });
  register_operation("plugin:event|unlisten", [](Application& app, const InvokeRequest& request,
                                                 ReplyFn reply) {
    Result<std::string> event = string_argument(request, "event");
    Result<std::int64_t> handler = integer_argument(request, "eventId");
    if (!event) return reply(event.error());
    if (!handler) return reply(handler.error());
    auto window = app.listeners_.find(request.caller.window_label);
    if (window != app.listeners_.end()) {
      auto subscribed = window->second.find(event.value());
      if (subscribed != window->second.end()) subscribed->second.erase(handler.value());
    }
    reply(Json(nullptr));
  });
  register_operation("plugin:event|emit", [](Application& app, const InvokeRequest& request,
                                             ReplyFn reply) {
    Result<std::string> event = string_argument(request, "event");
    if (!event) return reply(event.error());
    const Json payload = request.args.value("payload", Json());
    Result<void> sent = app.emit(event.value(), payload);
    if (!sent) return reply(sent.error());
    reply(Json(nullptr));
  });
  register_operation("plugin:event|emit_to", [](Application& app, const InvokeRequest& request,
                                                ReplyFn reply) {
    Result<std::string> target = string_argument(request, "target");
    Result<std::string> event = string_argument(request, "event");
    if (!target) return reply(target.error());
    if (!event) return reply(event.error());
    Result<void> sent = app.emit_to(target.value(), event.value(), request.args.value("payload", Json()));
    if (!sent) return reply(sent.error());
    reply(Json(nullptr));
  });

  // Windows.
  const auto window_operation = [](Result<void> (Application::*action)(const std::string&)) {
    return [action](Application& app, const InvokeRequest& request, ReplyFn reply) {
      Result<void> done = (app.*action)(target_window(request));
      if (!done) return reply(done.error());
      reply(result_to_json(done));
    };
  };
  register_operation("plugin:window|show", window_operation(&Application::show_window));
  register_operation("plugin:window|hide", window_operation(&Application::hide_window));
  register_operation("plugin:window|set_focus", window_operation(&Application::focus_window));
  register_operation("plugin:window|is_focused", [](Application& app, const InvokeRequest& request,
                                                    ReplyFn reply) {
    Result<bool> focused = app.platform().is_window_focused(target_window(request));
    if (!focused) return reply(focused.error());
    reply(Json(focused.value()));
  });

  // Application information.
  const auto constant = [](Json value) {
    return [value](Application&, const InvokeRequest&, ReplyFn reply) { reply(value); };
  };
  const config::AppConfig& config = context_.config;
  register_operation("plugin:app|name", constant(config.product_name));
  register_operation("plugin:app|version", constant(config.version));
  register_operation("plugin:app|identifier", constant(config.identifier));
  register_operation("plugin:app|shell_version", constant(config.shell_version));
  register_operation("plugin:app|supports_multiple_windows", constant(false));
}

}  // namespace quorvex::shell
