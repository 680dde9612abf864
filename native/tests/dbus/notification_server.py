#!/usr/bin/python3
"""A desktop notification server for tests, on the session bus (GDBus).

Owns org.freedesktop.Notifications and records every notification it is asked to show. A test
reads them and presses their buttons through the control interface on the same object:

  org.quorvex.test.NotificationServer.Shown() -> s      JSON list of the notifications shown
  org.quorvex.test.NotificationServer.Invoke(u id, s action_key)
      emits ActionInvoked(id, action_key), then NotificationClosed(id, 2), as a real server does
      when the user presses a button

With --no-actions it reports no "actions" capability, like a server that only shows text. With
--hang it owns the name but never answers GetCapabilities or Notify, like a server that is stuck.
Prints "ready" on standard output once the name is owned.
"""
import json
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.quorvex.test.NotificationServer">
    <method name="Shown"><arg type="s" direction="out"/></method>
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

with_actions = "--no-actions" not in sys.argv
with_markup = "--plain-text" not in sys.argv
hangs = "--hang" in sys.argv
unanswered = []  # kept, so that GLib does not answer them with an error when they are dropped
shown = []


def emit(connection, name, params):
    connection.emit_signal(None, PATH, "org.freedesktop.Notifications", name, params)


def on_call(connection, sender, path, interface, method, params, invocation):
    if hangs and method in ("GetCapabilities", "Notify"):
        unanswered.append(invocation)
    elif method == "GetCapabilities":
        caps = ["body"] + (["actions"] if with_actions else []) + (["body-markup"] if with_markup else [])
        invocation.return_value(GLib.Variant("(as)", (caps,)))
    elif method == "Notify":
        app_name, _replaces, _icon, summary, body, actions, hints, timeout = params.unpack()
        shown.append({
            "id": len(shown) + 1, "sender": sender, "app_name": app_name, "summary": summary,
            "body": body, "actions": actions, "hints": {k: str(v) for k, v in hints.items()},
            "timeout": timeout,
        })
        invocation.return_value(GLib.Variant("(u)", (len(shown),)))
    elif method == "CloseNotification":
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (params[0], 3)))
        invocation.return_value(None)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test-server", "quorvex", "1", "1.2")))
    elif method == "Shown":
        invocation.return_value(GLib.Variant("(s)", (json.dumps(shown),)))
    elif method == "Invoke":
        notification_id, key = params.unpack()
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (notification_id, key)))
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (notification_id, 2)))
        invocation.return_value(None)


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: sys.exit(1))
GLib.MainLoop().run()
