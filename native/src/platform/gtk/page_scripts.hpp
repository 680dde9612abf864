// The scripts the shell injects into the top frame of its windows at document start.
#pragma once

#include <string_view>

namespace quorvex::platform::gtk {

// The script world that holds the invoke channel's message handler. Page scripts cannot see it,
// and it exists only in the top frame, so a sub-frame has no way to the native side.
inline constexpr const char* kShellWorld = "quorvex";
inline constexpr const char* kMessageHandler = "quorvex";

// Runs in the shell world: relays invoke requests from the page to the message handler and
// native events back to the page, as DOM events carrying JSON text.
extern const std::string_view kRelayScript;

// Runs in the page's own world: defines window.__QUORVEX_SHELL__ (invoke, listen, emit) over the
// relay, and gives style elements that page scripts create the page's style nonce.
extern const std::string_view kPageShellScript;

}  // namespace quorvex::platform::gtk
