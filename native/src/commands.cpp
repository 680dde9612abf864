#include "commands.hpp"

#include "command_dispatch.hpp"
#include "deep_link.hpp"
#include "notifications.hpp"

namespace quorvex::commands {

bool handle_invoke(shell::Application& app, shell::InvokeRequest& request, shell::ReplyFn& reply) {
  const std::optional<Command> command = find_command(request.name);
  if (!command) return false;
  // The whole message moves into a detached task; the main thread never waits for a command.
  // A notification waits for the desktop's notification server, so it runs with the blocking
  // work and never holds up the other commands.
  auto task = [&app, command = *command, args = std::move(request.args),
               reply = std::move(reply)] {
    const config::AppConfig& config = app.context().config;
    CommandContext context;
    context.build = {config.version, std::string(build_platform()), std::string(build_arch()),
                     config.shell_version};
    context.handle_deep_link = [&app](const std::string& url) {
      deep_link::handle_deep_link_url(app, url);
    };
    context.notifications = &notifications::notification_service(app);
    CommandAnswer answer = run_command(command, nlohmann::json(args), context);
    if (auto* error = std::get_if<CommandError>(&answer)) {
      reply(make_error("command", error->message));
    } else {
      reply(shell::Json(std::get<nlohmann::ordered_json>(answer)));
    }
  };
  if (command_may_block(*command)) {
    app.runtime().spawn_blocking(std::move(task));
  } else {
    app.runtime().spawn(std::move(task));
  }
  return true;
}

}  // namespace quorvex::commands
