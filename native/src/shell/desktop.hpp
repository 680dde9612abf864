// The desktop services a backend offers beside its windows: the tray item, system-wide key
// combinations, notifications and the secure credential store. The program's own modules see
// only these interfaces; each backend folder under platform/ implements them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notification_request.hpp"
#include "shell/result.hpp"

namespace quorvex::shell {

struct TrayMenuItem {
  std::string id;     // reported when the entry is chosen; empty for a separator
  std::string label;  // shown as it is
  // The key combination shown beside the label, "CmdOrCtrl+Shift+T" form; empty for none.
  std::string accelerator;
  bool separator = false;
};

struct TraySettings {
  std::string id;         // the application's id
  std::string title;      // the name the desktop shows or reads out
  std::string icon_name;  // a themed icon name, where the desktop has themes
  // A 32 x 32 RGBA image for desktops that prefer pixels (empty for none).
  std::span<const std::uint8_t> icon_rgba;
  std::vector<TrayMenuItem> menu;
  // The primary click on the item (the release of a left click). Main thread.
  std::function<void()> on_activate;
  // A menu entry was chosen, by id. Main thread.
  std::function<void(const std::string& id)> on_menu_item;
};

// The tray item; it leaves the desktop when destroyed.
class TrayItem {
 public:
  virtual ~TrayItem() = default;
};

struct GlobalShortcutRequest {
  std::string id;           // names the shortcut to the desktop and in reports
  std::string description;  // what it does, for the desktop's own lists of shortcuts
  // "Super+Shift+T": modifiers Super, Ctrl, Alt, Shift, then the key (shortcut_settings.hpp).
  std::string accelerator;
  std::function<void()> on_press;  // main thread, once per key press
};

struct GlobalShortcutReports {
  // One shortcut could not be had: its id and why ("is held by another program", ...).
  std::function<void(const std::string& id, const std::string& reason)> refused;
  // The session offers no way at all to register system-wide shortcuts.
  std::function<void(const std::string& reason)> unavailable;
};

// Secrets kept by name in the platform's credential store. Calls may block until the store
// answers, so they run with the blocking work (TaskRuntime::spawn_blocking). A stored value never appears in an error text.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret stored under `name`, or nullopt when there is none.
  virtual Result<std::optional<std::string>> lookup(std::string_view name) const = 0;
  // Stores the secret, replacing an earlier one with the same name.
  virtual Result<void> store(std::string_view name, std::string_view value) const = 0;
  // Deletes the secret; deleting one that does not exist succeeds.
  virtual Result<void> clear(std::string_view name) const = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Main thread. Fails when the desktop cannot show a tray item at all; a desktop that shows
  // none right now (no panel running) is not a failure.
  virtual Result<std::unique_ptr<TrayItem>> create_tray(TraySettings settings) = 0;

  // Main thread. Registers system-wide key combinations with whatever the session offers (key
  // grabs, or a desktop service that grants them). Never fails: a combination that cannot be
  // had, or a session with no way at all, is told to `reports`, at once or later on the main
  // thread. The registrations last until the process ends.
  virtual void register_global_shortcuts(std::vector<GlobalShortcutRequest> shortcuts,
                                         GlobalShortcutReports reports) = 0;

  // Main thread. `app_name` and `desktop_entry` tell the desktop whose notifications they are;
  // `on_action` hears button presses on the main thread.
  virtual std::unique_ptr<notifications::NotificationService> create_notifications(
      std::string app_name, std::string desktop_entry,
      notifications::NotificationActionHandler on_action) = 0;

  // `application` tells this application's secrets apart from other programs'; `label_prefix`
  // starts the label a credential manager shows for each.
  virtual std::unique_ptr<SecretStore> create_secret_store(std::string application,
                                                           std::string label_prefix) = 0;
};

}  // namespace quorvex::shell
