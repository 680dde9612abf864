// The program's own native commands, called by the pages of the main window over the invoke
// channel. They need no entry in the permission set. The command set itself and its argument
// rules are in command_dispatch.hpp.
#pragma once

#include "shell/application.hpp"

namespace quorvex::commands {

// The application's invoke handler: takes the request when it names one of the program's
// commands (and replies later, from the task runtime), returns false for any other name.
bool handle_invoke(shell::Application& app, shell::InvokeRequest& request, shell::ReplyFn& reply);

}  // namespace quorvex::commands
