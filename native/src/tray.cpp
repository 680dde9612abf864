#include "tray.hpp"

#include <iostream>

#include "shell/desktop.hpp"
#include "tray_actions.hpp"

namespace quorvex::tray {
namespace {

constexpr const char* kMainWindow = "main";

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
  settings.icon_name = "utilities-terminal";
  settings.icon_rgba = app.context().window_icon_rgba;
  for (const TrayMenuEntry& entry : kTrayMenu) {
    settings.menu.push_back({std::string(entry.id), std::string(entry.label),
                             std::string(entry.accelerator), entry.separator});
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
  shell::Desktop* desktop = app.desktop();
  if (desktop == nullptr || !desktop->global_shortcuts_supported()) {
    // A Wayland session offers no key grabs to applications; the tray still works.
    std::cerr << "global shortcuts: this desktop session does not let applications register "
                 "them; continuing without"
              << std::endl;
    return {};
  }
  for (const GlobalShortcutEntry& entry : kGlobalShortcuts) {
    const GlobalShortcut shortcut = entry.shortcut;
    Result<void> grabbed = desktop->grab_global_shortcut(entry.accelerator, [&app, shortcut] {
      ApplicationWindow window(app);
      handle_global_shortcut(window, shortcut, KeyState::kPressed);
    });
    if (!grabbed) return grabbed.error();
  }
  return {};
}

}  // namespace quorvex::tray
