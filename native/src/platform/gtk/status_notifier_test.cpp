#include "platform/gtk/status_notifier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tests/support/bus_helpers.hpp"

namespace quorvex::platform::gtk {
namespace {

using quorvex::testing::call;
using quorvex::testing::pump_until;
using quorvex::testing::session_bus;
using quorvex::testing::start_bus_helper;

class StatusNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override { bus_ = session_bus(); }
  void TearDown() override { g_object_unref(bus_); }

  StatusNotifierSettings settings() {
    StatusNotifierSettings settings;
    settings.id = "quorvex-terminal";
    settings.title = "QU0RVEX Terminal";
    settings.icon_name = "utilities-terminal";
    settings.icon_rgba = icon_;
    settings.menu = {{"show", "Mostrar", {"Control", "Shift", "T"}},
                     {"new_session", "Nova Sessão", {"Control", "N"}},
                     {"", "", {}, true},
                     {"quit", "Sair", {"Control", "Q"}}};
    settings.on_activate = [this] { events_.push_back("activate"); };
    settings.on_menu_item = [this](const std::string& id) { events_.push_back(id); };
    return settings;
  }

  // The items the watcher knows, as "<bus name>/StatusNotifierItem".
  std::vector<std::string> registered_items() {
    GVariant* reply = call(
        bus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"));
    std::vector<std::string> items;
    if (reply == nullptr) return items;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const char* item = nullptr;
    while (g_variant_iter_loop(&iter, "&s", &item)) items.emplace_back(item);
    g_variant_unref(value);
    g_variant_unref(reply);
    return items;
  }

  GVariant* item_property(const std::string& bus_name, const char* name) {
    GVariant* reply =
        call(bus_, bus_name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
             "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  void menu_event(const std::string& bus_name, int id) {
    GVariant* reply = call(bus_, bus_name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) g_variant_unref(reply);
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<std::uint8_t> icon_ = std::vector<std::uint8_t>(32 * 32 * 4, 0x80);
  std::vector<std::string> events_;
};

TEST_F(StatusNotifierTest, RegistersAndPublishesTheItem) {
  auto watcher = start_bus_helper("status_notifier_watcher.py");
  auto created = StatusNotifierItem::create(settings());
  ASSERT_TRUE(created) << created.error().message;
  const std::string name = created.value()->bus_name();
  ASSERT_TRUE(pump_until([&] { return registered_items().size() == 1; }));
  EXPECT_EQ(registered_items()[0], name + "/StatusNotifierItem");

  const auto text = [&](const char* property) {
    GVariant* value = item_property(name, property);
    std::string out = value != nullptr ? g_variant_get_string(value, nullptr) : "(none)";
    if (value != nullptr) g_variant_unref(value);
    return out;
  };
  EXPECT_EQ(text("Title"), "QU0RVEX Terminal");
  EXPECT_EQ(text("Id"), "quorvex-terminal");
  EXPECT_EQ(text("Status"), "Active");
  EXPECT_EQ(text("Menu"), "/MenuBar");
  GVariant* is_menu = item_property(name, "ItemIsMenu");
  ASSERT_NE(is_menu, nullptr);
  EXPECT_FALSE(g_variant_get_boolean(is_menu));
  g_variant_unref(is_menu);
  GVariant* pixmap = item_property(name, "IconPixmap");
  ASSERT_NE(pixmap, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmap), 1u);
  GVariant* first = g_variant_get_child_value(pixmap, 0);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_get(first, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(g_variant_n_children(bytes), 32u * 32u * 4u);
  g_variant_unref(bytes);
  g_variant_unref(first);
  g_variant_unref(pixmap);
}

TEST_F(StatusNotifierTest, MenuLayoutListsTheEntriesInOrder) {
  auto watcher = start_bus_helper("status_notifier_watcher.py");
  auto created = StatusNotifierItem::create(settings());
  ASSERT_TRUE(created);
  GVariant* reply =
      call(bus_, created.value()->bus_name().c_str(), "/MenuBar", "com.canonical.dbusmenu",
           "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(reply, nullptr);
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  GVariant* children = g_variant_get_child_value(layout, 2);
  ASSERT_EQ(g_variant_n_children(children), 4u);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < 4; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &properties, nullptr);
    EXPECT_EQ(id, StatusNotifierItem::menu_item_dbus_id(i));
    const char* label = nullptr;
    const char* type = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) {
      std::string entry = label;
      GVariant* shortcut = g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"));
      if (shortcut != nullptr) {
        gchar* printed = g_variant_print(shortcut, FALSE);
        entry += std::string(" ") + printed;
        g_free(printed);
        g_variant_unref(shortcut);
      }
      seen.push_back(entry);
    } else if (g_variant_lookup(properties, "type", "&s", &type)) {
      seen.push_back(std::string("type=") + type);
    }
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Mostrar [['Control', 'Shift', 'T']]",
                                            "Nova Sessão [['Control', 'N']]", "type=separator",
                                            "Sair [['Control', 'Q']]"}));
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
}

TEST_F(StatusNotifierTest, ClicksReachTheHandlers) {
  auto watcher = start_bus_helper("status_notifier_watcher.py");
  auto created = StatusNotifierItem::create(settings());
  ASSERT_TRUE(created);
  const std::string name = created.value()->bus_name();
  for (int id : {1, 2, 3, 4, 0, 99, -1}) menu_event(name, id);
  for (const char* method : {"Activate", "ContextMenu", "SecondaryActivate"}) {
    GVariant* reply = call(bus_, name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                           method, g_variant_new("(ii)", 10, 10));
    ASSERT_NE(reply, nullptr) << method;
    g_variant_unref(reply);
  }
  ASSERT_TRUE(pump_until([&] { return events_.size() >= 4; }));
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(events_, (std::vector<std::string>{"show", "new_session", "quit", "activate"}));
}

TEST_F(StatusNotifierTest, RegistersWithAWatcherThatStartsLater) {
  auto created = StatusNotifierItem::create(settings());
  ASSERT_TRUE(created) << created.error().message;
  auto watcher = start_bus_helper("status_notifier_watcher.py");
  ASSERT_TRUE(pump_until([&] { return registered_items().size() == 1; }));
  // A panel restart: the new watcher learns about the item again.
  watcher.reset();
  watcher = start_bus_helper("status_notifier_watcher.py");
  ASSERT_TRUE(pump_until([&] { return registered_items().size() == 1; }));
}

TEST(DbusmenuShortcut, KeysOfTheAccelerator) {
  EXPECT_EQ(dbusmenu_shortcut("CmdOrCtrl+Shift+T"),
            (std::vector<std::string>{"Control", "Shift", "T"}));
  EXPECT_EQ(dbusmenu_shortcut("CmdOrCtrl+N"), (std::vector<std::string>{"Control", "N"}));
  EXPECT_EQ(dbusmenu_shortcut("Ctrl++"), (std::vector<std::string>{"Control", "plus"}));
  EXPECT_EQ(dbusmenu_shortcut(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvex::platform::gtk
