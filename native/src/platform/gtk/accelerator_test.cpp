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

}  // namespace
}  // namespace quorvex::platform::gtk
