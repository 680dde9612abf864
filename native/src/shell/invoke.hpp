// The invoke channel's messages: what a page sends, who sent it, and the reply.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/permissions.hpp"
#include "shell/result.hpp"

namespace quorvex::shell {

// Objects keep their keys in insertion order: some answers promise a key order (the command
// get_app_version), and an object built from a sorted map comes out sorted.
using Json = nlohmann::ordered_json;

struct InvokeRequest {
  std::string name;  // command or "plugin:<service>|<operation>"
  Json args = Json::object();
  Caller caller;
};

// Resolves (a JSON value) or rejects (the error's message) the page's call. Call it exactly
// once, from any thread.
using ReplyFn = std::function<void(Result<Json>)>;

// What one message from a page may hold: a page has no reason to send more, and a value nested
// this deep is still safe to copy and print.
inline constexpr std::size_t kMaxInvokeMessageBytes = 8 * 1024 * 1024;
inline constexpr int kMaxInvokeMessageDepth = 64;

// Parses the page's message {"command": text, "args": object (optional)}. Fails with
// "invalid-message" for anything else, and with "invalid-argument" (naming the command) when its
// arguments nest more than kMaxInvokeMessageDepth levels deep.
Result<InvokeRequest> parse_invoke_message(std::string_view text, Caller caller);

// Event names: letters, digits and "-", "/", ":", "_"; nothing else reaches a page.
bool is_valid_event_name(std::string_view name);

// The message that carries one event to a page: {"event": name, "payload": payload}.
std::string event_message(std::string_view event, const Json& payload);

}  // namespace quorvex::shell
