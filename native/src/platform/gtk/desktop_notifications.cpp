#include "platform/gtk/desktop_notifications.hpp"

#include <utility>
#include <vector>

namespace quorvex::platform::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The freedesktop protocol's name for a click on the notification's body rather than a button.
constexpr const char* kBodyClick = "default";

// D-Bus carries only UTF-8; anything else is shown with replacement characters.
std::string valid_utf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// "show notification: <the server's message>", without GDBus's remote error prefix.
std::string refusal(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string text = "show notification: ";
  text += error->message;
  g_error_free(error);
  return text;
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string desktop_entry,
                                           notifications::NotificationActionHandler on_action)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      on_action_(std::move(on_action)) {
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (connection_ == nullptr) {
    connection_error_ = refusal(error);
    return;
  }
  // Only the server that owns the name is believed; other peers cannot fake a button press.
  action_subscription_ = g_dbus_connection_signal_subscribe(
      connection_, kBusName, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifications::on_signal, this, nullptr);
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      connection_, kBusName, kInterface, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_signal, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  if (connection_ == nullptr) return;
  g_dbus_connection_signal_unsubscribe(connection_, action_subscription_);
  g_dbus_connection_signal_unsubscribe(connection_, closed_subscription_);
  g_object_unref(connection_);
}

std::variant<DesktopNotifications::Capabilities, std::string>
DesktopNotifications::server_capabilities() {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kBusName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, DesktopNotifications::kCallLimitMs, nullptr, &error);
  if (reply == nullptr) {
    // A server that does not answer would not answer the notification either.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return refusal(error);
    g_error_free(error);
    return Capabilities{};
  }
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  Capabilities found;
  const char* capability = nullptr;
  while (g_variant_iter_loop(capabilities, "&s", &capability)) {
    found.actions = found.actions || g_strcmp0(capability, "actions") == 0;
    found.markup = found.markup || g_strcmp0(capability, "body-markup") == 0;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  return found;
}

std::optional<std::string> DesktopNotifications::show(
    const notifications::NotificationRequest& request) {
  if (connection_ == nullptr) return connection_error_;
  // A button named like the body click would not be shown as a button: it is left out.
  std::vector<notifications::NotificationAction> buttons;
  for (const auto& action : request.actions) {
    if (action.id != kBodyClick) buttons.push_back(action);
  }
  auto capable = server_capabilities();
  if (auto* refused = std::get_if<std::string>(&capable)) return *refused;
  const Capabilities capabilities = std::get<Capabilities>(capable);
  const bool with_buttons = !request.tag.empty() && !buttons.empty() && capabilities.actions;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (with_buttons) {
    for (const auto& action : buttons) {
      g_variant_builder_add(&actions, "s", valid_utf8(action.id).c_str());
      g_variant_builder_add(&actions, "s", valid_utf8(action.title).c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));

  // The texts come from a remote host: a server that reads markup gets them escaped, so they
  // show as written and cannot link or load anything.
  const auto text = [&capabilities](const std::string& raw) {
    std::string valid = valid_utf8(raw);
    return capabilities.markup ? escape_markup(valid) : valid;
  };
  const std::string title = text(request.title);
  const std::string body = text(request.body);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kBusName, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", title.c_str(), body.c_str(),
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, DesktopNotifications::kCallLimitMs, nullptr, &error);
  if (reply == nullptr) return refusal(error);
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (with_buttons) {
    Shown entry{request.tag, {}};
    for (const auto& action : buttons) entry.actions.insert(valid_utf8(action.id));
    std::lock_guard<std::mutex> lock(tags_mutex_);
    tags_[id] = std::move(entry);
  }
  return std::nullopt;
}

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    std::string tag;
    {
      std::lock_guard<std::mutex> lock(self->tags_mutex_);
      const auto found = self->tags_.find(id);
      if (found == self->tags_.end()) return;  // not one of ours, or shown without buttons
      // Only the buttons are reported: a click on the body (the server's "default" action)
      // and any key the notification did not offer mean nothing to the page.
      if (!found->second.actions.contains(action)) return;
      tag = found->second.tag;
    }
    if (self->on_action_) self->on_action_(tag, action);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard<std::mutex> lock(self->tags_mutex_);
    self->tags_.erase(id);
  }
}

}  // namespace quorvex::platform::gtk
