// The product's accelerator text ("CmdOrCtrl+Shift+T") in the forms GTK and dbusmenu read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::platform::gtk {

// "CmdOrCtrl+Shift+T" in GTK's accelerator syntax ("<Ctrl><Shift>T"), with CmdOrCtrl read as
// Control. nullopt for a text it cannot read.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace quorvex::platform::gtk
