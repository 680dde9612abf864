// Deep links of the application's own URL scheme.
#pragma once

#include <memory>

#include "shell/application.hpp"

namespace quorvex::deep_link {

std::unique_ptr<shell::PluginService> make_deep_link_service();

// Step 5 of the start-up hook: links the operating system opens reach the handler.
void subscribe(shell::Application& app);

}  // namespace quorvex::deep_link
