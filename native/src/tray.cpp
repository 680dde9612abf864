#include "tray.hpp"

namespace quorvex::tray {
namespace {

// Registered empty: the shortcuts and their handlers are added by the start-up hook.
class GlobalShortcutService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  Result<void> initialise(shell::Application&) override { return {}; }
};

}  // namespace

std::unique_ptr<shell::PluginService> make_global_shortcut_service() {
  return std::make_unique<GlobalShortcutService>();
}

Result<void> create_tray(shell::Application&) { return {}; }

Result<void> register_global_shortcuts(shell::Application&) { return {}; }

}  // namespace quorvex::tray
