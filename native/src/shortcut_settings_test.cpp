#include "shortcut_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace quorvex::tray {
namespace {

std::pair<std::string, std::string> accelerators(const ShortcutSettings& settings) {
  return {settings.shortcuts[0].accelerator, settings.shortcuts[1].accelerator};
}

TEST(ShortcutSettings, DefaultsUseTheLogoKeyNotControl) {
  const ShortcutSettings settings = default_shortcut_settings();
  EXPECT_EQ(settings.shortcuts[0].shortcut, GlobalShortcut::kToggleWindow);
  EXPECT_EQ(settings.shortcuts[0].key, "toggle-window");
  EXPECT_EQ(settings.shortcuts[1].shortcut, GlobalShortcut::kNewSession);
  EXPECT_EQ(settings.shortcuts[1].key, "new-session");
#if defined(__APPLE__)
  EXPECT_EQ(accelerators(settings), std::make_pair(std::string("Super+Shift+T"), std::string("Super+N")));
#else
  EXPECT_EQ(accelerators(settings),
            std::make_pair(std::string("Super+Shift+T"), std::string("Super+Shift+N")));
#endif
  EXPECT_TRUE(settings.problems.empty());
}

TEST(ShortcutSettings, CanonicalForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"CmdOrCtrl+Shift+T", "Super+Shift+T"},
      {"shift+super+t", "Super+Shift+T"},
      {" Ctrl + Alt + F5 ", "Ctrl+Alt+F5"},
      {"Control+Option+space", "Ctrl+Alt+space"},
      {"Logo+Return", "Super+Return"},
      {"Ctrl++", "Ctrl++"},
      {"T", std::nullopt},          // a bare key would be taken from every program
      {"Hyper+X", std::nullopt},    // unknown modifier
      {"Ctrl+", std::nullopt},      // no key
      {"Ctrl+Page Up", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(canonical_accelerator(text), expected) << text;
}

TEST(ShortcutSettings, FileOverridesTheDefaultsLineByLine) {
  const ShortcutSettings settings = read_shortcut_settings(
      "# my keys\n"
      "[shortcuts]\n"
      "toggle-window = Ctrl+Alt+T\n"
      "new-session=\n");
  EXPECT_EQ(accelerators(settings), std::make_pair(std::string("Ctrl+Alt+T"), std::string()));
  EXPECT_TRUE(settings.problems.empty());
  EXPECT_EQ(read_shortcut_settings("new-session = none").shortcuts[1].accelerator, "");
}

TEST(ShortcutSettings, UnusableLinesAreReportedAndKeepTheDefault) {
  const ShortcutSettings settings = read_shortcut_settings(
      "toggle-window = Hyper+T\n"
      "open = Super+O\n"
      "\n"
      "just words\n"
      "[window]\n");
  EXPECT_EQ(settings.shortcuts[0].accelerator, "Super+Shift+T");
  ASSERT_EQ(settings.problems.size(), 4u);
  EXPECT_EQ(settings.problems[0],
            "line 1: \"Hyper+T\" is not a key combination such as Super+Shift+T; keeping "
            "Super+Shift+T");
  EXPECT_EQ(settings.problems[1], "line 2: unknown setting \"open\" (known: toggle-window, new-session)");
  EXPECT_EQ(settings.problems[2], "line 4: expected \"name = key combination\"");
  EXPECT_EQ(settings.problems[3], "line 5: unknown section [window]");
}

TEST(ShortcutSettings, FileInTheUserConfigurationFolder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quorvex-shortcuts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "quorvex-terminal");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  const std::filesystem::path path = shortcut_settings_path();
  EXPECT_EQ(path, dir / "quorvex-terminal" / "shortcuts.conf");
  // No file: the defaults, silently.
  EXPECT_EQ(accelerators(load_shortcut_settings(path)), accelerators(default_shortcut_settings()));
  EXPECT_TRUE(load_shortcut_settings(path).problems.empty());
  std::ofstream(path) << "toggle-window = Super+F12\nnew-session = Ctrl\n";
  const ShortcutSettings loaded = load_shortcut_settings(path);
  EXPECT_EQ(loaded.shortcuts[0].accelerator, "Super+F12");
  ASSERT_EQ(loaded.problems.size(), 1u);
  EXPECT_EQ(loaded.problems[0].rfind(path.string() + " line 2: ", 0), 0u) << loaded.problems[0];
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvex::tray
