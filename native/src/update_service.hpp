// The update plug-in service: holds the "updater" configuration block. The page has no
// operation on it; the update task runs from native code only.
#pragma once

#include <memory>

#include "shell/application.hpp"

namespace quorvex::update_service {

std::unique_ptr<shell::PluginService> make_update_service();

}  // namespace quorvex::update_service
