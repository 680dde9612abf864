#include "command_dispatch.hpp"

#include <array>
#include <map>
#include <utility>

namespace quorvex::commands {

namespace {

constexpr std::array<std::pair<std::string_view, Command>, 5> kCommands{{
    {"get_app_version", Command::kGetAppVersion},
    {"get_platform_info", Command::kGetPlatformInfo},
    {"handle_deep_link", Command::kHandleDeepLink},
    {"show_native_notification", Command::kShowNativeNotification},
    {"request_notification_permission", Command::kRequestNotificationPermission},
}};

// Reads one declared text argument, or says which command and key were wrong.
std::variant<std::string, CommandError> text_argument(Command command, const nlohmann::json& args,
                                                      const char* key) {
  const auto prefix = "command " + std::string(command_name(command)) + ": ";
  if (!args.is_object()) return CommandError{prefix + "missing required argument \"" + key + "\""};
  const auto found = args.find(key);
  if (found == args.end()) {
    return CommandError{prefix + "missing required argument \"" + key + "\""};
  }
  if (!found->is_string()) {
    return CommandError{prefix + "argument \"" + key + "\" must be text"};
  }
  return found->get<std::string>();
}

}  // namespace

std::optional<Command> find_command(std::string_view name) {
  for (const auto& [registered, command] : kCommands) {
    if (registered == name) return command;
  }
  return std::nullopt;
}

std::string_view command_name(Command command) {
  for (const auto& [registered, candidate] : kCommands) {
    if (candidate == command) return registered;
  }
  return {};
}

bool command_may_block(Command command) { return command == Command::kShowNativeNotification; }

std::string_view build_platform() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string_view build_arch() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

CommandAnswer run_command(Command command, const nlohmann::json& args,
                          const CommandContext& context) {
  switch (command) {
    case Command::kGetAppVersion: {
      // The page reads the keys in this order, so the object keeps insertion order.
      nlohmann::ordered_json answer;
      answer["version"] = context.build.version;
      answer["platform"] = context.build.platform;
      answer["arch"] = context.build.arch;
      answer["shell_version"] = context.build.shell_version;
      return answer;
    }
    case Command::kGetPlatformInfo: {
      // Built as a sorted map, so the keys come out in sorted order.
      const std::map<std::string, nlohmann::ordered_json> members{
          {"os", context.build.platform},
          {"arch", context.build.arch},
          {"is_desktop", true},
      };
      nlohmann::ordered_json answer = nlohmann::ordered_json::object();
      for (const auto& [key, value] : members) answer[key] = value;
      return answer;
    }
    case Command::kHandleDeepLink: {
      auto url = text_argument(command, args, "url");
      if (auto* error = std::get_if<CommandError>(&url)) return *error;
      if (context.handle_deep_link) context.handle_deep_link(std::get<std::string>(url));
      return nlohmann::ordered_json(nullptr);
    }
    case Command::kShowNativeNotification: {
      auto title = text_argument(command, args, "title");
      if (auto* error = std::get_if<CommandError>(&title)) return *error;
      auto body = text_argument(command, args, "body");
      if (auto* error = std::get_if<CommandError>(&body)) return *error;
      notifications::NotificationRequest request;
      request.title = std::move(std::get<std::string>(title));
      request.body = std::move(std::get<std::string>(body));
      notifications::read_notification_extras(args, request);
      if (context.notifications == nullptr) {
        return CommandError{"show notification: no notification service"};
      }
      if (auto refused = context.notifications->show(request)) return CommandError{*refused};
      return nlohmann::ordered_json(nullptr);
    }
    case Command::kRequestNotificationPermission:
      return nlohmann::ordered_json(true);
  }
  return CommandError{"command: unknown"};
}

}  // namespace quorvex::commands
