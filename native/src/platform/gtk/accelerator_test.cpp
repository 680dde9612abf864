#include "platform/gtk/accelerator.hpp"

#include <gtest/gtest.h>

namespace quorvex::platform::gtk {
namespace {

TEST(GtkAccelerator, ReadsTheAcceleratorSyntax) {
  struct Case {
    const char* accelerator;
    std::optional<std::string> expected;
  };
  const char* command = "<Ctrl>";
  const Case cases[] = {
      {"CmdOrCtrl+Shift+T", std::string(command) + "<Shift>T"},
      {"CmdOrCtrl+N", std::string(command) + "N"},
      {"Ctrl+Alt+Delete", "<Ctrl><Alt>Delete"},
      {"Ctrl++", "<Ctrl>plus"},
      {"F5", "F5"},
      {"Hyper+X", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gtk_accelerator(c.accelerator), c.expected) << c.accelerator;
}

TEST(PortalTrigger, WritesTheShortcutsSpecificationForm) {
  EXPECT_EQ(portal_trigger("Super+Shift+T"), "LOGO+SHIFT+t");
  EXPECT_EQ(portal_trigger("Ctrl+Alt+F5"), "CTRL+ALT+F5");
  EXPECT_EQ(portal_trigger("Ctrl++"), "CTRL+plus");
}

}  // namespace
}  // namespace quorvex::platform::gtk
