// The tray icon with its menu, and the global shortcuts. What they do is in tray_actions.hpp;
// here they are wired to the application and the desktop.
#pragma once

#include <memory>

#include "shell/application.hpp"

namespace quorvex::tray {

std::unique_ptr<shell::PluginService> make_global_shortcut_service();

// Step 2 of the start-up hook; an error ends start-up.
Result<void> create_tray(shell::Application& app);
// Step 3 of the start-up hook; an error ends start-up.
Result<void> register_global_shortcuts(shell::Application& app);

}  // namespace quorvex::tray
