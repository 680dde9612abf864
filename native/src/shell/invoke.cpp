#include "shell/invoke.hpp"

namespace quorvex::shell {

Result<InvokeRequest> parse_invoke_message(std::string_view text, Caller caller) {
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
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
