#include "platform/gtk/status_notifier.hpp"

#include <unistd.h>

#include <atomic>
#include <string_view>

namespace quorvex::platform::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kIconSize = 32;

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>
)XML";

// Whether `name` is wanted by a property filter (an empty filter wants everything).
bool wanted(GVariant* names, std::string_view name) {
  if (names == nullptr || g_variant_n_children(names) == 0) return true;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const char* each = nullptr;
  while (g_variant_iter_loop(&iter, "&s", &each)) {
    if (name == each) return true;
  }
  return false;
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::atomic<int> item_counter{0};

}  // namespace

std::vector<std::string> dbusmenu_shortcut(std::string_view accelerator) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < accelerator.size()) {
    std::size_t plus = accelerator.find('+', start);
    // A "+" at the very end is the plus key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == accelerator.size()) {
      plus = accelerator.size();
    }
    const std::string_view part = accelerator.substr(start, plus - start);
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl") {
      keys.emplace_back("Control");
    } else if (part == "Cmd" || part == "Command") {
      keys.emplace_back("Super");
    } else if (part == "+") {
      keys.emplace_back("plus");
    } else {
      keys.emplace_back(part);
    }
    start = plus + 1;
  }
  return keys;
}

StatusNotifierItem::StatusNotifierItem(StatusNotifierSettings settings)
    : settings_(std::move(settings)) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    StatusNotifierSettings settings) {
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(settings)));
  GError* error = nullptr;
  item->connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (item->connection_ == nullptr) {
    Error failure =
        make_error("tray", std::string("create tray: no session bus: ") + error->message);
    g_error_free(error);
    return failure;
  }
  item->node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable item_vtable = {
      &StatusNotifierItem::on_item_call, &StatusNotifierItem::on_item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable = {
      &StatusNotifierItem::on_menu_call, &StatusNotifierItem::on_menu_property, nullptr, {}};
  item->item_registration_ = g_dbus_connection_register_object(
      item->connection_, kItemPath, g_dbus_node_info_lookup_interface(item->node_, kItemInterface),
      &item_vtable, item.get(), nullptr, &error);
  if (item->item_registration_ != 0) {
    item->menu_registration_ = g_dbus_connection_register_object(
        item->connection_, kMenuPath,
        g_dbus_node_info_lookup_interface(item->node_, kMenuInterface), &menu_vtable, item.get(),
        nullptr, &error);
  }
  if (item->menu_registration_ == 0) {
    Error failure = make_error("tray", std::string("create tray: export item: ") + error->message);
    g_error_free(error);
    return failure;
  }
  item->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                    std::to_string(++item_counter);
  item->name_owner_ =
      g_bus_own_name_on_connection(item->connection_, item->bus_name_.c_str(),
                                   G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  // Registers now if a watcher runs, and again whenever a (new) watcher appears, as panels
  // restart.
  item->watcher_watch_ = g_bus_watch_name_on_connection(
      item->connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      &StatusNotifierItem::on_watcher_appeared, nullptr, item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  if (connection_ != nullptr) {
    if (item_registration_ != 0)
      g_dbus_connection_unregister_object(connection_, item_registration_);
    if (menu_registration_ != 0)
      g_dbus_connection_unregister_object(connection_, menu_registration_);
    g_object_unref(connection_);
  }
  if (node_ != nullptr) g_dbus_node_info_unref(node_);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection* connection, const char*, const char*,
                                             gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // Asynchronous, with no one waiting for the answer; a watcher that never answers is given up
  // after 5 s like every other call to a desktop service.
  g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

GVariant* StatusNotifierItem::icon_pixmap() const {
  const auto& rgba = settings_.icon_rgba;
  if (rgba.size() != static_cast<std::size_t>(kIconSize * kIconSize * 4)) return empty_pixmaps();
  // The protocol wants ARGB32 in network byte order.
  std::vector<std::uint8_t> argb(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* entry = g_variant_new("(ii@ay)", kIconSize, kIconSize, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &entry, 1);
}

void StatusNotifierItem::on_item_call(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant*,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // Answer first: the action may end the process (it never does here, but a panel waits).
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (g_strcmp0(method, "Activate") == 0 && self->settings_.on_activate) {
    self->settings_.on_activate();
  }
  // ContextMenu: the panel shows the exported menu itself. SecondaryActivate and Scroll: nothing.
}

GVariant* StatusNotifierItem::on_item_property(GDBusConnection*, const char*, const char*,
                                               const char*, const char* property, GError** error,
                                               gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(self->settings_.id.c_str());
  if (name == "Title") return g_variant_new_string(self->settings_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string(self->settings_.icon_name.c_str());
  if (name == "IconPixmap") return self->icon_pixmap();
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// dbusmenu: id 0 is the root, entry i of the menu has id i + 1.
GVariant* StatusNotifierItem::menu_item_properties(int dbus_id, GVariant* names) const {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (dbus_id == 0) {
    if (wanted(names, "children-display")) {
      g_variant_builder_add(&properties, "{sv}", "children-display",
                            g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&properties);
  }
  const StatusNotifierMenuItem& entry = settings_.menu[static_cast<std::size_t>(dbus_id - 1)];
  if (entry.separator) {
    if (wanted(names, "type")) {
      g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
    }
    return g_variant_builder_end(&properties);
  }
  if (wanted(names, "label")) {
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
  }
  if (wanted(names, "enabled")) {
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  }
  if (wanted(names, "visible")) {
    g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  if (!entry.shortcut.empty() && wanted(names, "shortcut")) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    for (const std::string& key : entry.shortcut) g_variant_builder_add(&keys, "s", key.c_str());
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&shortcut, g_variant_builder_end(&keys));
    g_variant_builder_add(&properties, "{sv}", "shortcut", g_variant_builder_end(&shortcut));
  }
  return g_variant_builder_end(&properties);
}

GVariant* StatusNotifierItem::menu_layout(GVariant* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < settings_.menu.size(); ++i) {
    const int id = menu_item_dbus_id(i);
    GVariant* child = g_variant_new("(i@a{sv}@av)", id, menu_item_properties(id, names),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(i@a{sv}@av)", 0, menu_item_properties(0, names),
                       g_variant_builder_end(&children));
}

void StatusNotifierItem::menu_event(int dbus_id, const char* event_id) {
  if (g_strcmp0(event_id, "clicked") != 0) return;
  if (dbus_id < 1 || static_cast<std::size_t>(dbus_id) > settings_.menu.size()) return;
  const StatusNotifierMenuItem& entry = settings_.menu[static_cast<std::size_t>(dbus_id - 1)];
  if (!entry.separator && settings_.on_menu_item) settings_.on_menu_item(entry.id);
}

void StatusNotifierItem::on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const auto known = [self](int id) {
    return id >= 0 && static_cast<std::size_t>(id) <= self->settings_.menu.size();
  };
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    GVariant* layout = nullptr;
    if (parent == 0) {
      layout = self->menu_layout(names);
    } else if (known(parent)) {
      layout = g_variant_new("(i@a{sv}@av)", parent, self->menu_item_properties(parent, names),
                             g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    }
    g_variant_unref(names);
    if (layout == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, layout));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
      if (known(id)) {
        g_variant_builder_add(&result, "(i@a{sv})", id, self->menu_item_properties(id, names));
      }
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* value = nullptr;
    if (known(id)) {
      GVariant* properties = g_variant_ref_sink(self->menu_item_properties(id, nullptr));
      value = g_variant_lookup_value(properties, property, nullptr);
      g_variant_unref(properties);
    }
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s on menu item %d", property, id);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event_id = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    const std::string event(event_id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->menu_event(id, event.c_str());
  } else if (name == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::vector<std::pair<int, std::string>> clicked;
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const char* event_id = nullptr;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (known(id)) {
        clicked.emplace_back(id, event_id);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    g_variant_unref(events);
    for (const auto& [each, event] : clicked) self->menu_event(each, event.c_str());
  } else if (name == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* StatusNotifierItem::on_menu_property(GDBusConnection*, const char*, const char*,
                                               const char*, const char* property, GError** error,
                                               gpointer) {
  const std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace quorvex::platform::gtk
