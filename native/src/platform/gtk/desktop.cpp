#include "platform/gtk/desktop.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/accelerator.hpp"
#include "platform/gtk/desktop_notifications.hpp"
#include "platform/gtk/global_shortcuts.hpp"
#include "platform/gtk/secret_store.hpp"
#include "platform/gtk/status_notifier.hpp"

namespace quorvex::platform::gtk {
namespace {

class GtkDesktop final : public shell::Desktop {
 public:
  Result<std::unique_ptr<shell::TrayItem>> create_tray(shell::TraySettings settings) override {
    StatusNotifierSettings item;
    item.id = std::move(settings.id);
    item.title = std::move(settings.title);
    // A name the icon theme does not know would leave a panel with a blank or generic icon; the
    // panel then draws the pixels instead (a build that is not installed has no themed icon).
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (theme != nullptr && gtk_icon_theme_has_icon(theme, settings.icon_name.c_str())) {
      item.icon_name = std::move(settings.icon_name);
    }
    item.icon_rgba = settings.icon_rgba;
    for (shell::TrayMenuItem& entry : settings.menu) {
      item.menu.push_back({std::move(entry.id), std::move(entry.label),
                           dbusmenu_shortcut(entry.accelerator), entry.separator});
    }
    item.on_activate = std::move(settings.on_activate);
    item.on_menu_item = std::move(settings.on_menu_item);
    Result<std::unique_ptr<StatusNotifierItem>> created =
        StatusNotifierItem::create(std::move(item));
    if (!created) return created.error();
    return std::unique_ptr<shell::TrayItem>(std::move(created.value()));
  }

  void register_global_shortcuts(std::vector<shell::GlobalShortcutRequest> shortcuts,
                                 shell::GlobalShortcutReports reports) override {
    std::vector<DesktopShortcut> desktop_shortcuts;
    for (shell::GlobalShortcutRequest& shortcut : shortcuts) {
      desktop_shortcuts.push_back({std::move(shortcut.id), std::move(shortcut.description),
                                   gtk_accelerator(shortcut.accelerator).value_or(""),
                                   portal_trigger(shortcut.accelerator),
                                   std::move(shortcut.on_press)});
    }
    register_desktop_shortcuts(std::move(desktop_shortcuts),
                               {std::move(reports.refused), std::move(reports.unavailable)});
  }

  std::unique_ptr<notifications::NotificationService> create_notifications(
      std::string app_name, std::string desktop_entry,
      notifications::NotificationActionHandler on_action) override {
    return std::make_unique<DesktopNotifications>(std::move(app_name), std::move(desktop_entry),
                                                  std::move(on_action));
  }

  std::unique_ptr<shell::SecretStore> create_secret_store(std::string application,
                                                          std::string label_prefix) override {
    return std::make_unique<SecretStore>(std::move(application), std::move(label_prefix));
  }
};

}  // namespace

std::unique_ptr<shell::Desktop> make_desktop() { return std::make_unique<GtkDesktop>(); }

}  // namespace quorvex::platform::gtk
