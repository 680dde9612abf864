#include "commands.hpp"

namespace quorvex::commands {

// The command set lands here; until then every name is refused by the framework.
bool handle_invoke(shell::Application&, shell::InvokeRequest&, shell::ReplyFn&) { return false; }

}  // namespace quorvex::commands
