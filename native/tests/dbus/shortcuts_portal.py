#!/usr/bin/python3
"""The desktop portal's GlobalShortcuts interface for tests, on the session bus (GDBus).

Owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts (version 1)
at /org/freedesktop/portal/desktop: CreateSession and BindShortcuts answer with a Request handle
and then the Response signal on it, as the real portal does. A test reads what was bound and
presses a shortcut through the control interface on the same object:

  org.quorvex.test.ShortcutsPortal.Bound() -> s    JSON list of {session, id, description,
                                                   preferred_trigger}
  org.quorvex.test.ShortcutsPortal.Press(s id)     emits Activated, then Deactivated, for the
                                                   shortcut in every session that bound it

  --taken TRIGGER   leaves a shortcut whose preferred trigger is TRIGGER out of the bound list,
                    like a desktop where another program holds that combination
  --refuse          answers BindShortcuts with response 1 (the user cancelled the dialog)

Prints "ready" on standard output once the name is owned.
"""
import json
import sys
import time

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.quorvex.test.ShortcutsPortal">
    <method name="Bound"><arg type="s" direction="out"/></method>
    <method name="Press"><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

taken = [sys.argv[i + 1] for i, arg in enumerate(sys.argv[:-1]) if arg == "--taken"]
refuse = "--refuse" in sys.argv
bound = []


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def respond(connection, sender, request_path, response, results):
    # After the method's reply, as the real portal does.
    def send():
        connection.emit_signal(sender, request_path, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (response, results)))
        return False
    GLib.idle_add(send)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        options = params.unpack()[0]
        request = f"{PATH}/request/{sender_part(sender)}/{options.get('handle_token', 'r')}"
        session = f"{PATH}/session/{sender_part(sender)}/{options.get('session_handle_token', 's')}"
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(connection, sender, request, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = params.unpack()
        request = f"{PATH}/request/{sender_part(sender)}/{options.get('handle_token', 'r')}"
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if refuse:
            respond(connection, sender, request, 1, {})
            return
        granted = []
        for shortcut_id, properties in shortcuts:
            trigger = properties.get("preferred_trigger", "")
            if trigger in taken:
                continue
            bound.append({"session": session, "id": shortcut_id,
                          "description": properties.get("description", ""),
                          "preferred_trigger": trigger})
            granted.append((shortcut_id, {
                "description": GLib.Variant("s", properties.get("description", "")),
                "trigger_description": GLib.Variant("s", trigger)}))
        respond(connection, sender, request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", granted)})
    elif method == "Bound":
        invocation.return_value(GLib.Variant("(s)", (json.dumps(bound),)))
    elif method == "Press":
        (shortcut_id,) = params.unpack()
        stamp = int(time.monotonic() * 1000)
        for entry in bound:
            if entry["id"] == shortcut_id:
                for signal in ("Activated", "Deactivated"):
                    connection.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts",
                                           signal, GLib.Variant("(osta{sv})",
                                                                (entry["session"], shortcut_id,
                                                                 stamp, {})))
        invocation.return_value(None)


def on_property(_connection, _sender, _path, _interface, name):
    return GLib.Variant("u", 1) if name == "version" else None


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, on_property, None)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: sys.exit(1))
GLib.MainLoop().run()
