// quorvex-terminal: start-up and wiring of the desktop shell.
//
// Order matters here: the plug-in services are registered (and later initialised) in the order
// notification, deep-link, global-shortcut, updater; the embedded context is built on a thread
// with an 8 MiB stack; the window labelled "main" exists before the start-up hook runs; the hook
// starts notifications, the tray, the global shortcuts, the update task and the deep-link
// listener, in that order. A failed start ends the process with exit status 101.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "commands.hpp"
#include "config.hpp"
#include "deep_link.hpp"
#include "notifications.hpp"
#include "platform/backend.hpp"
#include "secret_store_service.hpp"
#include "shell/application.hpp"
#include "startup.hpp"
#include "tray.hpp"
#include "update_service.hpp"
#include "updater/restart.hpp"

namespace {

using namespace quorvex;

// The file this process was started from, resolved before an update can replace it: the update
// installs over this path and the restart starts this path again. (After the replacement,
// /proc/self/exe names the old, deleted file, so it cannot be used for the restart.)
std::filesystem::path installed_executable;

// How long the end of the process waits for background tasks still running.
constexpr std::chrono::seconds kTaskGrace{3};

Result<void> run_startup_hook(shell::Application& app) {
  // 1. Notifications: initialised on the task runtime; nothing to report here.
  notifications::start_notification_task(app);
  // 2. The tray; a failure ends start-up.
  if (Result<void> tray = tray::create_tray(app); !tray) return tray.error();
  // 3. The global shortcuts; a failure ends start-up.
  if (Result<void> shortcuts = tray::register_global_shortcuts(app); !shortcuts) {
    return shortcuts.error();
  }
  // 4. The update task starts here, on the task runtime, and swallows its own errors. Its
  //    restart hand-off is app.request_restart() posted to the main thread; main() then starts
  //    the executable again after the orderly exit.
  update_service::start_update_task(app, installed_executable);
  // 5. Deep links the operating system opens from now on reach their handler.
  deep_link::subscribe(app);
  return {};
}

void on_window_event(shell::Application& app, const std::string&,
                     const shell::WindowEvent& event) {
  if (event.kind == shell::WindowEvent::Kind::kFocusChanged) {
    // A failed send is dropped: nobody needs to hear about it.
    (void)app.emit("window-focus-changed", shell::Json(event.focused));
  }
}

}  // namespace

int main(int argc, char** argv) {
  command_line::Arguments arguments(argc, argv, std::cin);
  const std::vector<std::string> launch_arguments = arguments.relaunch_arguments();
  if (Result<config::AppConfig> config = config::build_app_config(); config) {
    if (std::optional<int> status = arguments.finish_early(
            config.value().product_name, config.value().version, std::cout, std::cerr)) {
      return *status;
    }
  }
  if (auto executable = updater::running_executable_path(); executable) {
    installed_executable = executable.value();
  }
  const startup::Options options = startup::take_options(arguments.argc(), arguments.argv());

  shell::Builder builder;
  builder.plugin(notifications::make_notification_service())
      .plugin(deep_link::make_deep_link_service())
      .plugin(tray::make_global_shortcut_service())
      .plugin(update_service::make_update_service())
      .plugin(secret_store::make_secret_store_service())
      .invoke_handler(commands::handle_invoke)
      .setup(run_startup_hook)
      .on_window_event(on_window_event);

  Result<shell::Context> context = startup::build_context_on_thread(
      [&] { return startup::build_embedded_context(options.automation); });
  // Links at start are for the client page: it is the one that listens for them.
  if (context && arguments.opens_links()) context.value().config.window.page = command_line::kClientPage;
  if (!context) {
    std::cerr << (context.error().code == "thread" ? startup::kThreadFailedMessage
                                                   : startup::kContextFailedMessage)
              << std::endl;
    return shell::kExitStartupFailed;
  }

  Result<std::unique_ptr<shell::Application>> app =
      builder.build(std::move(context.value()),
                    platform::make_platform(arguments.argc(), arguments.argv()));
  if (!app) {
    std::cerr << "error: " << app.error().message << std::endl;
    return shell::kExitStartupFailed;
  }
  const int status = app.value()->run();
  const bool restart = app.value()->restart_requested();
  update_service::forget_application();
  // A background task still running (a notification server or a keyring that does not answer)
  // keeps the application it uses: it is left to the end of the process instead of destroyed
  // under the task, and the process ends without running anything else's destructors.
  if (app.value()->finish_tasks(kTaskGrace)) {
    app.value().reset();
  } else {
    static_cast<void>(app.value().release());
    if (!(restart && status == shell::kExitSuccess && !installed_executable.empty())) {
      std::cout.flush();
      std::cerr.flush();
      std::_Exit(status);
    }
  }

  if (restart && status == shell::kExitSuccess && !installed_executable.empty()) {
    static_cast<void>(updater::exec_executable(installed_executable, launch_arguments));
    return shell::kExitStartupFailed;  // the new executable could not be started
  }
  return status;
}
