#include "update_service.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#ifdef QUORVEX_HAS_UPDATER
#include "updater/update_task.hpp"
#endif

namespace quorvex::update_service {
namespace {

class UpdateService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "updater"; }

  Result<void> initialise(shell::Application& app) override {
    const auto block = nlohmann::json::parse(app.context().config.updater_block, nullptr, false);
    if (block.is_discarded() || !block.contains("endpoints") || !block["endpoints"].is_array() ||
        !block.contains("pubkey")) {
      return make_error("bad-config", "read updater block: endpoints or pubkey missing");
    }
    return {};
  }
};

// The application the update task hands the restart to. The task outlives nothing it does not
// own: main() clears this before the application goes away, and the hand-off reads it under the
// same lock, so a task that ends during or after shutdown finds no application.
std::mutex handoff_mutex;
shell::Application* handoff_app = nullptr;

}  // namespace

std::unique_ptr<shell::PluginService> make_update_service() {
  return std::make_unique<UpdateService>();
}

void forget_application() {
  std::lock_guard lock(handoff_mutex);
  handoff_app = nullptr;
}

void start_update_task(shell::Application& app, const std::filesystem::path& executable) {
#ifdef QUORVEX_HAS_UPDATER
  if (executable.empty()) return;
  const auto block = nlohmann::json::parse(app.context().config.updater_block, nullptr, false);
  const auto endpoints = block.is_object() ? block.value("endpoints", nlohmann::json::array())
                                           : nlohmann::json::array();
  updater::UpdaterSettings settings;
  if (!block.is_object() || !block.contains("active") || block["active"] != true ||
      !endpoints.is_array() ||
      endpoints.empty() || !endpoints[0].is_string()) {
    return;  // a build without an update host: no task, no request
  }
  settings.config.endpoint = endpoints[0].get<std::string>();
  if (block.is_object() && block.contains("pubkey") && block["pubkey"].is_string()) {
    settings.config.pubkey = block["pubkey"].get<std::string>();
  }
  settings.running_version = app.context().config.version;
  settings.executable = executable;
  {
    std::lock_guard lock(handoff_mutex);
    handoff_app = &app;
  }
  // The whole check, download and install waits on the update host: blocking work. It uses
  // nothing of the application but the hand-off above, so it runs outside the application's
  // own tasks, which the end of the process waits for: a slow update host never holds up a quit.
  shell::TaskRuntime::shared().spawn_blocking([settings = std::move(settings)] {
    updater::run_update_task(settings, [] {
      std::lock_guard lock(handoff_mutex);
      if (handoff_app == nullptr) return;
      handoff_app->post([] {
        // On the main thread; the application may have been forgotten since.
        std::lock_guard main_lock(handoff_mutex);
        if (handoff_app != nullptr) handoff_app->request_restart();
      });
    });
  });
#else
  static_cast<void>(app);
  static_cast<void>(executable);
#endif
}

}  // namespace quorvex::update_service
