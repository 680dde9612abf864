#include "platform/gtk/global_shortcuts.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <memory>
#include <utility>
#include <vector>

namespace quorvex::platform::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

void initialise() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  keybinder_init();
  // Cooked accelerators consume Shift when it changes the key's symbol, so "<Super><Shift>T"
  // would never match a real Super+Shift+T.
  keybinder_set_use_cooked_accelerators(FALSE);
}

// One grabbed combination. A key held down repeats its press (X auto-repeat); the action runs
// on the first press only, and again only after the key has been released.
struct Grab {
  std::function<void()> on_press;
  std::vector<int> keycodes;  // every key that produces the combination's key symbol
  bool held = false;
};

// The grabs live as long as the process.
std::vector<std::unique_ptr<Grab>>& grabs() {
  static std::vector<std::unique_ptr<Grab>> all;
  return all;
}

void on_key(const char*, void* data) {
  auto* grab = static_cast<Grab*>(data);
  if (grab->held) return;  // a repeat of the press that already acted
  grab->held = true;
  grab->on_press();
}

// While a grab is active the display sends the key's release to the root window, where this
// filter sees it. (GDK asks the server for detectable auto-repeat, so a held key repeats its
// press alone, without releases in between.)
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  for (const auto& grab : grabs()) {
    for (int keycode : grab->keycodes) {
      if (keycode == static_cast<int>(event->xkey.keycode)) grab->held = false;
    }
  }
  return GDK_FILTER_CONTINUE;
}

void watch_releases() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, nullptr);
}

// ":1.42" as the portal writes it in request and session paths: "1_42".
std::string sender_token(GDBusConnection* bus) {
  std::string name = g_dbus_connection_get_unique_name(bus);
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

}  // namespace

bool global_shortcuts_supported() {
  initialise();
  return keybinder_supported() != FALSE;
}

Result<void> grab_global_shortcut(const std::string& gtk_accelerator,
                                  std::function<void()> on_press) {
  initialise();
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(gtk_accelerator.c_str(), &key, &modifiers);
  if (key == 0) {
    return make_error("unreadable", "register global shortcut " + gtk_accelerator +
                                        ": no such key");
  }
  auto grab = std::make_unique<Grab>();
  grab->on_press = std::move(on_press);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), key,
                                        &keys, &count)) {
    for (gint i = 0; i < count; ++i) grab->keycodes.push_back(static_cast<int>(keys[i].keycode));
    g_free(keys);
  }
  if (!keybinder_bind(gtk_accelerator.c_str(), on_key, grab.get())) {
    return make_error("taken", "register global shortcut " + gtk_accelerator +
                                   ": the key combination is held by another program");
  }
  watch_releases();
  grabs().push_back(std::move(grab));
  return {};
}

ShortcutMechanism register_desktop_shortcuts(std::vector<DesktopShortcut> shortcuts,
                                             ShortcutReports reports) {
  if (global_shortcuts_supported()) {
    for (DesktopShortcut& shortcut : shortcuts) {
      Result<void> grabbed = grab_global_shortcut(shortcut.gtk_accelerator, std::move(shortcut.on_press));
      if (!grabbed && reports.refused) {
        reports.refused(shortcut.id, grabbed.error().code == "taken"
                                         ? "is held by another program"
                                         : "names no key of this keyboard");
      }
    }
    return ShortcutMechanism::kKeyGrabs;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (reports.unavailable) {
      reports.unavailable(std::string("no X11 key grabs and no session bus for the desktop portal (") +
                          error->message + ")");
    }
    g_error_free(error);
    return ShortcutMechanism::kPortal;
  }
  // The session lives as long as the process.
  static_cast<void>(PortalShortcuts::start(bus, std::move(shortcuts), std::move(reports)).release());
  g_object_unref(bus);
  return ShortcutMechanism::kPortal;
}

std::unique_ptr<PortalShortcuts> PortalShortcuts::start(GDBusConnection* bus,
                                                        std::vector<DesktopShortcut> shortcuts,
                                                        ShortcutReports reports) {
  std::unique_ptr<PortalShortcuts> portal(
      new PortalShortcuts(bus, std::move(shortcuts), std::move(reports)));
  portal->create_session();
  return portal;
}

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::vector<DesktopShortcut> shortcuts,
                                 ShortcutReports reports)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      cancellable_(g_cancellable_new()),
      shortcuts_(std::move(shortcuts)),
      reports_(std::move(reports)) {
  // Only the portal itself is believed: no other peer can fire a shortcut.
  activated_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_signal, this, nullptr);
}

PortalShortcuts::~PortalShortcuts() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
  if (response_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  g_object_unref(bus_);
}

void PortalShortcuts::fail(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  if (reports_.unavailable) reports_.unavailable(reason);
}

void PortalShortcuts::request(const char* method, GVariant* parameters,
                              std::function<void(guint32, GVariant*)> on_response) {
  // The portal answers on a Request object whose path the caller can predict; listening there
  // before the call means the answer cannot come too early.
  const std::string token = "quorvex" + std::to_string(++next_token_);
  pending_request_path_ = std::string(kPortalPath) + "/request/" + sender_token(bus_) + "/" + token;
  pending_response_ = std::move(on_response);
  if (response_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  response_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kRequestInterface, "Response", pending_request_path_.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_signal, this, nullptr);

  // The token goes into the call's options, the last parameter; `parameters` is a tuple whose
  // last member is an empty a{sv} builder's result, rebuilt here with the token in it.
  GVariantBuilder call;
  g_variant_builder_init(&call, G_VARIANT_TYPE_TUPLE);
  const gsize count = g_variant_n_children(parameters);
  for (gsize i = 0; i + 1 < count; ++i) {
    GVariant* member = g_variant_get_child_value(parameters, i);
    g_variant_builder_add_value(&call, member);
    g_variant_unref(member);
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  if (g_strcmp0(method, "CreateSession") == 0) {
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token.c_str()));
  }
  g_variant_builder_add_value(&call, g_variant_builder_end(&options));
  g_variant_unref(g_variant_ref_sink(parameters));

  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, kShortcutsInterface, method, g_variant_builder_end(&call),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
          if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            auto* self = static_cast<PortalShortcuts*>(data);
            if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
            self->fail(std::string("no X11 key grabs, and the desktop portal offers no global "
                                   "shortcuts (") + error->message + ")");
          }
          g_error_free(error);
          return;
        }
        auto* self = static_cast<PortalShortcuts*>(data);
        const char* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        // An older portal may choose its own path: listen there instead.
        if (handle != nullptr && self->pending_request_path_ != handle) {
          self->pending_request_path_ = handle;
          g_dbus_connection_signal_unsubscribe(self->bus_, self->response_subscription_);
          self->response_subscription_ = g_dbus_connection_signal_subscribe(
              self->bus_, kPortalName, kRequestInterface, "Response", handle, nullptr,
              G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_signal, self, nullptr);
        }
        g_variant_unref(reply);
      },
      this);
}

void PortalShortcuts::create_session() {
  request("CreateSession", g_variant_new("(@a{sv})", g_variant_new("a{sv}", nullptr)),
          [this](guint32 response, GVariant* results) {
            // The handle is a text by the interface, an object path in some portals.
            GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
            const bool usable = handle != nullptr && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                                                      g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH));
            if (response != 0 || !usable) {
              if (handle != nullptr) g_variant_unref(handle);
              fail("the desktop portal refused a global-shortcuts session");
              return;
            }
            session_handle_ = g_variant_get_string(handle, nullptr);
            g_variant_unref(handle);
            bind_shortcuts();
          });
}

void PortalShortcuts::bind_shortcuts() {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const DesktopShortcut& shortcut : shortcuts_) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(shortcut.description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(shortcut.portal_trigger.c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", shortcut.id.c_str(), g_variant_builder_end(&properties));
  }
  request("BindShortcuts",
          g_variant_new("(o@a(sa{sv})s@a{sv})", session_handle_.c_str(), g_variant_builder_end(&list),
                        "", g_variant_new("a{sv}", nullptr)),
          [this](guint32 response, GVariant* results) {
            if (response != 0) {
              for (const DesktopShortcut& shortcut : shortcuts_) {
                if (reports_.refused) reports_.refused(shortcut.id, "was not granted by the desktop");
              }
              return;
            }
            // The portal answers with the shortcuts it bound; one it left out was not granted.
            std::vector<std::string> granted;
            GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
            if (bound != nullptr) {
              GVariantIter iter;
              g_variant_iter_init(&iter, bound);
              const char* id = nullptr;
              GVariant* properties = nullptr;
              while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) granted.emplace_back(id);
              g_variant_unref(bound);
            }
            for (const DesktopShortcut& shortcut : shortcuts_) {
              bool found = bound == nullptr;  // a portal that lists nothing bound them all
              for (const std::string& id : granted) found = found || id == shortcut.id;
              if (!found && reports_.refused) reports_.refused(shortcut.id, "was not granted by the desktop");
            }
            bound_ = true;
          });
}

void PortalShortcuts::on_signal(GDBusConnection*, const char*, const char* path, const char*,
                                const char* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcuts*>(data);
  if (g_strcmp0(signal, "Response") == 0) {
    if (self->pending_request_path_ != path || !self->pending_response_ ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    auto on_response = std::move(self->pending_response_);
    self->pending_response_ = nullptr;
    on_response(response, results);
    g_variant_unref(results);
  } else if (g_strcmp0(signal, "Activated") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (self->session_handle_ != session) return;  // another application's session
    for (const DesktopShortcut& shortcut : self->shortcuts_) {
      if (shortcut.id == id && shortcut.on_press) shortcut.on_press();
    }
  }
}

}  // namespace quorvex::platform::gtk
