#include "tray.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "shell/desktop.hpp"
#include "shortcut_settings.hpp"
#include "tray_actions.hpp"

namespace quorvex::tray {
namespace {

constexpr const char* kMainWindow = "main";

// The user's choice of global shortcuts, read once: the tray shows them, the start-up hook
// registers them.
const ShortcutSettings& shortcut_settings() {
  static const ShortcutSettings settings = load_shortcut_settings(shortcut_settings_path());
  return settings;
}

// The combination the tray shows beside an item: the global shortcut that does the same thing.
std::string_view shown_accelerator(const TrayMenuEntry& entry) {
  const auto global = [](GlobalShortcut shortcut) -> std::string_view {
    for (const ShortcutSetting& setting : shortcut_settings().shortcuts) {
      if (setting.shortcut == shortcut) return setting.accelerator;
    }
    return {};
  };
  if (entry.id == "show") return global(GlobalShortcut::kToggleWindow);
  if (entry.id == "new_session") return global(GlobalShortcut::kNewSession);
  return entry.accelerator;
}

// Registered empty: the shortcuts and their handlers are added by the start-up hook.
class GlobalShortcutService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  Result<void> initialise(shell::Application&) override { return {}; }
};

// The main window as the tray and the shortcuts see it; every error is dropped.
class ApplicationWindow final : public MainWindowActions {
 public:
  explicit ApplicationWindow(shell::Application& app) : app_(app) {}
  bool main_window_exists() override { return app_.has_window(kMainWindow); }
  std::optional<bool> main_window_visible() override {
    Result<bool> visible = app_.platform().is_window_visible(kMainWindow);
    if (!visible) return std::nullopt;
    return visible.value();
  }
  void show_main_window() override { (void)app_.show_window(kMainWindow); }
  void hide_main_window() override { (void)app_.hide_window(kMainWindow); }
  void focus_main_window() override { (void)app_.focus_window(kMainWindow); }
  void emit_new_session_requested() override {
    (void)app_.emit(kNewSessionRequestedEvent, shell::Json(nullptr));
  }
  void quit() override { app_.exit(shell::kExitSuccess); }

 private:
  shell::Application& app_;
};

}  // namespace

std::unique_ptr<shell::PluginService> make_global_shortcut_service() {
  return std::make_unique<GlobalShortcutService>();
}

Result<void> create_tray(shell::Application& app) {
  shell::Desktop* desktop = app.desktop();
  if (desktop == nullptr) return make_error("tray", "create tray: this desktop has no tray");
  shell::TraySettings settings;
  settings.id = app.context().config.package_name;
  settings.title = app.context().config.product_name;
  // The application's own icon: the one its desktop entry names, else its pixels.
  settings.icon_name = app.context().config.identifier;
  settings.icon_rgba = app.context().window_icon_rgba;
  for (const TrayMenuEntry& entry : kTrayMenu) {
    settings.menu.push_back({std::string(entry.id), std::string(entry.label),
                             std::string(shown_accelerator(entry)), entry.separator});
  }
  // The desktop reports the primary (left) click as one "activate", never a press and a
  // release; it stands for the release of a left click. The right click opens the menu.
  settings.on_activate = [&app] {
    ApplicationWindow window(app);
    handle_tray_pointer(window, {PointerKind::kClick, PointerButton::kLeft, ButtonState::kUp});
  };
  settings.on_menu_item = [&app](const std::string& id) {
    ApplicationWindow window(app);
    handle_tray_menu_choice(window, id);
  };
  Result<std::unique_ptr<shell::TrayItem>> item = desktop->create_tray(std::move(settings));
  if (!item) return item.error();
  // The item stays on the desktop until the process ends.
  item.value().release();
  return {};
}

Result<void> register_global_shortcuts(shell::Application& app) {
  // A desktop application that will not start over a hot key is no use to anyone: every problem
  // is one line on standard error, and start-up goes on.
  const ShortcutSettings& settings = shortcut_settings();
  const std::string settings_path = shortcut_settings_path().string();
  for (const std::string& problem : settings.problems) {
    std::cerr << "global shortcuts: " << problem << std::endl;
  }
  shell::Desktop* desktop = app.desktop();
  if (desktop == nullptr) {
    std::cerr << "global shortcuts: this desktop offers none; continuing without them" << std::endl;
    return {};
  }
  std::vector<shell::GlobalShortcutRequest> shortcuts;
  for (const ShortcutSetting& setting : settings.shortcuts) {
    if (setting.accelerator.empty()) continue;  // turned off by the user
    const GlobalShortcut shortcut = setting.shortcut;
    shortcuts.push_back({std::string(setting.key), std::string(setting.purpose),
                         setting.accelerator, [&app, shortcut] {
                           ApplicationWindow window(app);
                           handle_global_shortcut(window, shortcut, KeyState::kPressed);
                         }});
  }
  if (shortcuts.empty()) return {};
  shell::GlobalShortcutReports reports;
  reports.refused = [settings_path](const std::string& id, const std::string& reason) {
    for (const ShortcutSetting& setting : shortcut_settings().shortcuts) {
      if (setting.key != id) continue;
      std::cerr << "global shortcuts: " << setting.accelerator << " (" << setting.purpose << ") "
                << reason << "; continuing without it. Another combination can be set in "
                << settings_path << std::endl;
    }
  };
  reports.unavailable = [](const std::string& reason) {
    std::cerr << "global shortcuts: " << reason
              << "; continuing without them (the tray menu still shows the window)" << std::endl;
  };
  desktop->register_global_shortcuts(std::move(shortcuts), std::move(reports));
  return {};
}

}  // namespace quorvex::tray
