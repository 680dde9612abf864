// System-wide key combinations. On X11 through key grabs (keybinder); where the display offers
// none (Wayland), through the desktop portal's GlobalShortcuts interface on the session bus
// (org.freedesktop.portal.Desktop), which lets the desktop confirm or change each combination.
// Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace quorvex::platform::gtk {

// Whether the display lets an application grab keys for itself (X11 does, Wayland does not).
bool global_shortcuts_supported();

// Grabs `gtk_accelerator` ("<Super><Shift>T") for the whole display; `on_press` runs on the main
// thread once per key stroke: a key held down runs it once, however long its press repeats. Fails with code "unreadable" when the accelerator names no key, with
// "taken" when another client already holds the combination. The grab lasts until the process
// ends.
Result<void> grab_global_shortcut(const std::string& gtk_accelerator,
                                  std::function<void()> on_press);

struct DesktopShortcut {
  std::string id;               // names the shortcut to the portal and in reports
  std::string description;      // what it does, shown in the desktop's own shortcut settings
  std::string gtk_accelerator;  // for the X11 grab: "<Super><Shift>T"
  std::string portal_trigger;   // the combination proposed to the portal: "LOGO+SHIFT+t"
  std::function<void()> on_press;
};

enum class ShortcutMechanism { kKeyGrabs, kPortal };

struct ShortcutReports {
  // One shortcut could not be had: its id and why ("held by another program", ...).
  std::function<void(const std::string& id, const std::string& reason)> refused;
  // The session offers no way at all to register global shortcuts.
  std::function<void(const std::string& reason)> unavailable;
};

// Registers the shortcuts with whatever the session offers: X11 key grabs, else the portal.
// Never fails: every problem goes to `reports`, at once for key grabs, later (on the main
// thread) for the portal, whose session is set up without holding up the caller.
ShortcutMechanism register_desktop_shortcuts(std::vector<DesktopShortcut> shortcuts,
                                             ShortcutReports reports);

// A global-shortcuts session with the desktop portal. Every call to the portal carries a time
// limit; the binding itself may wait for the user to confirm the combinations in a dialog.
class PortalShortcuts {
 public:
  // Creates the session and binds the shortcuts, asynchronously on the main loop.
  static std::unique_ptr<PortalShortcuts> start(GDBusConnection* bus,
                                                std::vector<DesktopShortcut> shortcuts,
                                                ShortcutReports reports);
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Whether the portal has confirmed the binding (tests wait for it).
  bool bound() const { return bound_; }

  static constexpr int kCallLimitMs = 5000;

 private:
  PortalShortcuts(GDBusConnection* bus, std::vector<DesktopShortcut> shortcuts,
                  ShortcutReports reports);
  void create_session();
  void bind_shortcuts();
  // Calls `method` with a request token and runs `on_response` with the portal's answer.
  void request(const char* method, GVariant* parameters,
               std::function<void(guint32 response, GVariant* results)> on_response);
  void fail(const std::string& reason);
  static void on_signal(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);

  GDBusConnection* bus_;
  GCancellable* cancellable_;  // ends the calls in flight when the session goes away
  std::vector<DesktopShortcut> shortcuts_;
  ShortcutReports reports_;
  std::string session_handle_;
  guint activated_subscription_ = 0;
  guint response_subscription_ = 0;
  std::string pending_request_path_;
  std::function<void(guint32, GVariant*)> pending_response_;
  unsigned next_token_ = 0;
  bool bound_ = false;
  bool failed_ = false;
};

}  // namespace quorvex::platform::gtk
