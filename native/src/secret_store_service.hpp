// The page's secure credential store: the plug-in service "secret-store", whose operations get,
// set and remove keep named secrets in the desktop's secret service. Only the main window's own
// content may call it (the permission set), and only the names the client persists are accepted.
// A secret travels only between the page and the secret service: it is never logged, never
// written to a file, and never part of an error text.
#pragma once

#include <memory>
#include <string_view>

#include "shell/application.hpp"

namespace quorvex::secret_store {

// The one secret the client keeps across restarts: the paired host's refresh token.
inline constexpr std::string_view kRefreshTokenName = "quorvex-refresh";

std::unique_ptr<shell::PluginService> make_secret_store_service();

}  // namespace quorvex::secret_store
