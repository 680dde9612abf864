#!/usr/bin/python3
"""A StatusNotifierWatcher for tests, on the session bus (GDBus).

Owns org.kde.StatusNotifierWatcher and records the items that register, as "<bus name><object
path>" (an item that registers a bare object path is recorded under its sender's unique name).
It claims a host is present, so items show themselves. A test reads
RegisteredStatusNotifierItems and then talks to the item directly.
Prints "ready" on standard output once the name is owned.
"""
import sys

from gi.repository import Gio, GLib

PATH = "/StatusNotifierWatcher"
INTERFACE = "org.kde.StatusNotifierWatcher"
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params[0]
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        if item not in items:
            items.append(item)
            connection.emit_signal(None, PATH, INTERFACE, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (item,)))
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_owner_changed(connection, sender, path, interface, signal, params):
    name, _old_owner, new_owner = params.unpack()
    if new_owner:
        return
    for item in [i for i in items if i.split("/", 1)[0] == name]:
        items.remove(item)
        connection.emit_signal(None, PATH, INTERFACE, "StatusNotifierItemUnregistered",
                               GLib.Variant("(s)", (item,)))


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object(PATH, node.interfaces[0], on_call, on_get, None)
    # Items leave the list when their bus name goes away, as with a real watcher.
    connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                Gio.DBusSignalFlags.NONE, on_owner_changed)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: sys.exit(1))
GLib.MainLoop().run()
