// The product's accelerator text ("CmdOrCtrl+Shift+T") in the forms GTK and the desktop portal
// read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::platform::gtk {

// "CmdOrCtrl+Shift+T" in GTK's accelerator syntax ("<Ctrl><Shift>T"), with CmdOrCtrl read as
// Control. nullopt for a text it cannot read.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// "Super+Shift+T" as the desktop portal's shortcuts take it: "LOGO+SHIFT+t".
std::string portal_trigger(std::string_view accelerator);

}  // namespace quorvex::platform::gtk
