#include "shell/invoke.hpp"

namespace quorvex::shell {

Result<InvokeRequest> parse_invoke_message(std::string_view text, Caller caller) {
  if (text.size() > kMaxInvokeMessageBytes) {
    return make_error("invalid-message", "read invoke message: " + std::to_string(text.size()) +
                                             " bytes, more than a message may carry (" +
                                             std::to_string(kMaxInvokeMessageBytes) + ")");
  }
  // Values nested too deeply are dropped while the text is read, so nothing deep is ever built
  // (copying, printing and destroying a value recurse through its nesting).
  bool too_deep = false;
  Json message = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t event, Json&) {
        // The message is level 0 and its arguments level 1.
        if (depth > kMaxInvokeMessageDepth && (event == Json::parse_event_t::object_start ||
                                               event == Json::parse_event_t::array_start)) {
          too_deep = true;
          return false;
        }
        return true;
      },
      /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
    return make_error("invalid-message", "read invoke message: not a JSON object");
  }
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string() || command->get<std::string>().empty()) {
    return make_error("invalid-message", "read invoke message: no command name");
  }
  InvokeRequest request;
  request.name = command->get<std::string>();
  request.caller = std::move(caller);
  if (too_deep) {
    return make_error("invalid-argument", "command " + request.name + ": arguments nest more than " +
                                              std::to_string(kMaxInvokeMessageDepth) + " levels deep");
  }
  const auto args = message.find("args");
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object()) {
      return make_error("invalid-message",
                        "read invoke message: arguments of " + request.name + " are not an object");
    }
    request.args = *args;
  }
  return request;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::string event_message(std::string_view event, const Json& payload) {
  return Json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false,
                                                           Json::error_handler_t::replace);
}

}  // namespace quorvex::shell
