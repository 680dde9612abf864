// The desktop-shell framework: an application with windows looked up by label, plug-in services
// initialised in registration order, the invoke channel (framework operations behind the
// permission check, the program's own commands through one handler), events to pages, a
// start-up hook and a window-event listener.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/platform.hpp"
#include "shell/result.hpp"
#include "shell/task_runtime.hpp"

namespace quorvex::shell {

class Application;

// A plug-in service: named, initialised after the core services in registration order, free to
// register framework operations ("plugin:<name>|<operation>") and start-up work of its own.
class PluginService {
 public:
  virtual ~PluginService() = default;
  virtual std::string_view name() const = 0;
  virtual Result<void> initialise(Application& app) = 0;
};

// Runs a framework operation on the main thread and answers through the reply.
using OperationHandler = std::function<void(Application&, const InvokeRequest&, ReplyFn)>;
// The program's commands: returns false when the name is not one of them (the framework then
// rejects the call), true when it took the request and will reply.
using CommandHandler = std::function<bool(Application&, InvokeRequest&, ReplyFn&)>;
using SetupHook = std::function<Result<void>(Application&)>;
using WindowEventListener =
    std::function<void(Application&, const std::string& label, const WindowEvent&)>;
using OpenUrlsListener = std::function<void(Application&, const std::vector<std::string>&)>;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStartupFailed = 101;

class Builder {
 public:
  Builder& plugin(std::unique_ptr<PluginService> service);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventListener listener);

  // Starts the platform's core services, the framework's own services and then every plug-in in
  // registration order. Fails with the first error.
  Result<std::unique_ptr<Application>> build(Context context, std::unique_ptr<Platform> platform);

 private:
  std::vector<std::unique_ptr<PluginService>> plugins_;
  CommandHandler command_handler_;
  SetupHook setup_;
  WindowEventListener window_listener_;
};

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the event loop: creates the configured window, then runs the start-up hook. Returns the
  // exit status: 0 after a close or quit, 101 when the start-up hook failed (after writing
  // "Failed to setup app: <error>" to standard error).
  int run();
  // Ends the event loop; run() returns `exit_status`.
  void exit(int exit_status = kExitSuccess);
  // Ends the event loop and asks the caller of run() to start the executable again.
  void request_restart();
  bool restart_requested() const { return restart_requested_; }

  const Context& context() const { return context_; }
  Platform& platform() { return *platform_; }
  // The backend's desktop services; nullptr when it has none.
  Desktop* desktop() { return platform_->desktop(); }
  // Background work on the shared runtime. A task runs while the application lives or not at
  // all: the application waits for its running tasks before it goes away.
  TaskRuntime& runtime() { return tasks_; }
  // Starts no more background tasks and waits up to `limit` for the running ones; returns
  // whether all have ended. The caller keeps the application alive while one still runs.
  bool finish_tasks(std::chrono::milliseconds limit) { return tasks_.close(limit); }
  // Runs `task` on the main thread. Safe from any thread.
  void post(std::function<void()> task) { platform_->post(std::move(task)); }

  // Windows, looked up by label; every action on a missing window does nothing and fails.
  bool has_window(const std::string& label) const { return platform_->has_window(label); }
  Result<void> show_window(const std::string& label) { return platform_->show_window(label); }
  Result<void> hide_window(const std::string& label) { return platform_->hide_window(label); }
  Result<void> focus_window(const std::string& label) { return platform_->focus_window(label); }

  // Sends an event to every page listening to it, or to the pages of one window.
  Result<void> emit(std::string_view event, const Json& payload);
  Result<void> emit_to(const std::string& label, std::string_view event, const Json& payload);

  void register_operation(std::string name, OperationHandler handler);
  PluginService* plugin(std::string_view name) const;
  // Listeners for addresses the operating system asks the application to open.
  void on_open_urls(OpenUrlsListener listener);
  // Whether a page listens to the event now (subscriptions end when a page is replaced).
  bool has_listener(std::string_view event) const;
  // Called on the main thread, after the subscription is in place, whenever a page subscribes.
  void on_listen(std::function<void(Application&, const std::string& event)> listener);

  // Entry points for the platform.
  void handle_invoke(InvokeRequest request, ReplyFn reply);

 private:
  friend class Builder;
  Application(Context context, std::unique_ptr<Platform> platform);
  void register_core_operations();
  void handle_window_event(const std::string& label, const WindowEvent& event);

  Context context_;
  std::unique_ptr<Platform> platform_;
  std::vector<std::unique_ptr<PluginService>> plugins_;
  std::map<std::string, OperationHandler, std::less<>> operations_;
  CommandHandler command_handler_;
  SetupHook setup_;
  WindowEventListener window_listener_;
  std::vector<OpenUrlsListener> open_urls_listeners_;
  std::vector<std::function<void(Application&, const std::string&)>> listen_listeners_;
  std::vector<std::string> pending_open_urls_;
  bool ready_ = false;
  // Event subscriptions of the pages: window label -> event name -> subscription ids.
  std::map<std::string, std::map<std::string, std::set<std::int64_t>>> listeners_;
  bool restart_requested_ = false;
  TaskScope tasks_{TaskRuntime::shared()};
};

}  // namespace quorvex::shell
