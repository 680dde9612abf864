// A tray item as a StatusNotifierItem on the session bus, with its menu exported over the
// com.canonical.dbusmenu protocol, which is what Linux panels (KDE, GNOME's AppIndicator
// extension, XFCE, waybar...) show.
//
// How clicks map: a StatusNotifierItem cannot report presses and releases, only "activate"
// (the panel's primary click, a left click), "secondary activate" (middle click) and a request
// for the menu (right click, which the panel answers by showing the exported menu). The item is
// therefore published with ItemIsMenu false: a left click arrives as Activate and is reported as
// the release of a left click; the right click opens the menu; the middle click does nothing.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/desktop.hpp"
#include "shell/result.hpp"

namespace quorvex::platform::gtk {

struct StatusNotifierMenuItem {
  std::string id;  // reported when the entry is clicked; empty for a separator
  std::string label;
  // Keys of the accelerator shown beside the label, in dbusmenu's form: {"Control", "Shift", "T"}.
  std::vector<std::string> shortcut;
  bool separator = false;
};

struct StatusNotifierSettings {
  std::string id;         // the item's application id
  std::string title;      // the name a panel shows or reads out
  std::string icon_name;  // a themed icon name
  // A 32 x 32 RGBA image shown when the panel prefers pixels (empty for none).
  std::span<const std::uint8_t> icon_rgba;
  std::vector<StatusNotifierMenuItem> menu;
  std::function<void()> on_activate;                        // main thread
  std::function<void(const std::string& id)> on_menu_item;  // main thread
};

class StatusNotifierItem final : public shell::TrayItem {
 public:
  // Main thread. Exports the item and its menu, owns a bus name for it and registers it with the
  // StatusNotifierWatcher whenever one is (or later becomes) present. Fails when the session bus
  // cannot be reached or the objects cannot be exported; a missing watcher is not a failure.
  static Result<std::unique_ptr<StatusNotifierItem>> create(StatusNotifierSettings settings);

  ~StatusNotifierItem() override;
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }

  // For a panel's Event(id, "clicked") and for tests: the dbusmenu id of a menu entry.
  static int menu_item_dbus_id(std::size_t index) { return static_cast<int>(index) + 1; }

 private:
  explicit StatusNotifierItem(StatusNotifierSettings settings);

  static void on_item_call(GDBusConnection*, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const char* sender, const char* path,
                                    const char* interface, const char* property, GError** error,
                                    gpointer self);
  static void on_menu_call(GDBusConnection*, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const char* sender, const char* path,
                                    const char* interface, const char* property, GError** error,
                                    gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);

  GVariant* icon_pixmap() const;
  GVariant* menu_layout(GVariant* property_names) const;
  GVariant* menu_item_properties(int dbus_id, GVariant* property_names) const;
  void menu_event(int dbus_id, const char* event_id);

  StatusNotifierSettings settings_;
  std::string bus_name_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
};

// "CmdOrCtrl+Shift+T" as dbusmenu's shortcut keys: {"Control", "Shift", "T"}.
std::vector<std::string> dbusmenu_shortcut(std::string_view accelerator);

}  // namespace quorvex::platform::gtk
