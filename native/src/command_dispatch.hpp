// The native commands that the page in the main window calls over the invoke channel: exactly
// five names, each with its declared arguments. Everything here is platform-free; the shell's
// invoke handler looks a name up with find_command and runs run_command on a worker thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "notification_request.hpp"

namespace quorvex::commands {

enum class Command {
  kGetAppVersion,
  kGetPlatformInfo,
  kHandleDeepLink,
  kShowNativeNotification,
  kRequestNotificationPermission,
};

// The command registered under `name` (exact, case-sensitive), or nullopt for every other name;
// the caller then refuses the call as an unknown command.
std::optional<Command> find_command(std::string_view name);

std::string_view command_name(Command command);

// Whether the command's body waits on another process (the notification server); such a
// command runs with the blocking work, not on the command workers.
bool command_may_block(Command command);

// Fixed when the executable is built.
struct BuildInfo {
  std::string version;        // the application's version
  std::string platform;       // operating system the executable was built for: "linux", "macos"
  std::string arch;           // processor architecture it was built for: "x86_64", "aarch64"
  std::string shell_version;  // version of the desktop shell framework
};

// The build target's platform and architecture names, from the compiler.
std::string_view build_platform();
std::string_view build_arch();

// What the command bodies use from the rest of the application.
struct CommandContext {
  BuildInfo build;
  // handle_deep_link_url bound to the application.
  std::function<void(const std::string& url)> handle_deep_link;
  notifications::NotificationService* notifications = nullptr;
};

// A rejected call; `message` is the text the page's promise rejects with.
struct CommandError {
  std::string message;
};

using CommandAnswer = std::variant<nlohmann::ordered_json, CommandError>;

// Reads the command's arguments from `args` and runs its body. Argument errors (a declared key
// missing or not text) reject the call before the body runs; keys that the command does not
// declare are ignored. Blocks for as long as the body does, so callers run it off the main thread.
CommandAnswer run_command(Command command, const nlohmann::json& args,
                          const CommandContext& context);

}  // namespace quorvex::commands
