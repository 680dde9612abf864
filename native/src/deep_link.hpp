// Deep links of the application's own URL scheme ("quorvex"): each link is taken apart into path
// and query and sent to the pages as "deep-link-received". A link that arrives before a page
// listens (the one that started the application, say) waits until one does.
#pragma once

#include <memory>
#include <string>

#include "shell/application.hpp"

namespace quorvex::deep_link {

std::unique_ptr<shell::PluginService> make_deep_link_service();

// Step 5 of the start-up hook: links the operating system opens reach the handler.
void subscribe(shell::Application& app);

// Parses the link text and sends its payload; a text that is not a URL is ignored silently, and
// so is a link while there is no main window. Any thread.
void handle_deep_link_url(shell::Application& app, const std::string& link);

}  // namespace quorvex::deep_link
