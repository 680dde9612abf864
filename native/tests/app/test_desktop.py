"""Desktop integration of the real application, as a user meets it.

Runs inside tests/desktop-session (Xvfb, private D-Bus session, unlocked gnome-keyring) with the
test notification server and StatusNotifierWatcher of tests/dbus/ on that bus. Drives the page
with WebKitWebDriver, the tray over D-Bus, the keyboard with xdotool and links with `gio open`.

  test_desktop.py --binary QUORVEX_TERMINAL_BINARY [unittest arguments]
"""
import argparse
import json
import os
import subprocess
import sys
import time
import unittest

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import Session  # noqa: E402

_arguments = argparse.ArgumentParser(description="Desktop integration of the real application.")
_arguments.add_argument("--binary", required=True, help="the quorvex-terminal executable")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
BINARY = os.path.abspath(_options.binary)
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUS_DIR = os.path.join(HERE, "..", "dbus")
TOKEN = "e2e.refresh-token.Q9x7"
BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def start_helper(script):
    helper = subprocess.Popen(["/usr/bin/python3", os.path.join(BUS_DIR, script)],
                              stdout=subprocess.PIPE, text=True)
    assert helper.stdout.readline().strip() == "ready", script
    return helper


def call(name, path, interface, method, params=None, reply=None):
    return BUS.call_sync(name, path, interface, method, params,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def tray_item():
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        items = call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                     "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                           "RegisteredStatusNotifierItems")))[0]
        if items:
            return items[-1].split("/", 1)[0]
        time.sleep(0.1)
    raise AssertionError("no tray item registered")


def window_visible():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "QU0RVEX Terminal"],
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def focus_window():
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^QU0RVEX Terminal$"], capture_output=True, text=True,
                            timeout=10).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)


def wait(condition, what, timeout=15):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


# Page-side probes: everything the page hears is collected in window.__probe.
PROBE = """
  window.__probe = {events: {}, page: {}};
  const shell = window.__QUORVEX_SHELL__;
  for (const name of ['new-session-requested', 'deep-link-received', 'notification-action']) {
    window.__probe.events[name] = [];
    await shell.listen(name, (payload) => window.__probe.events[name].push(payload));
  }
  for (const name of ['quorvex:deep-link', 'quorvex:notification-action']) {
    window.__probe.page[name] = [];
    window.addEventListener(name, (event) => window.__probe.page[name].push(event.detail));
  }
"""


def run_async(session, body, *args):
    """Runs an async function body in the page; returns its JSON-encoded result or raises."""
    script = ("const done = arguments[arguments.length - 1];"
              "(async () => {" + body + "})().then((v) => done({ok: JSON.stringify(v ?? null)}),"
              " (e) => done({error: String(e && e.message || e)}));")
    answer = session.execute_async(script, *args)
    if "error" in answer:
        raise RuntimeError(answer["error"])
    return json.loads(answer["ok"])


class DesktopIntegration(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([os.path.join(TOP, "scripts", "install-desktop-entry"), BINARY], check=True,
                       stdout=subprocess.DEVNULL)
        cls.notifications = start_helper("notification_server.py")
        cls.watcher = start_helper("status_notifier_watcher.py")
        cls.session = Session(BINARY)
        cls.session.navigate("quorvex-app://app/app/")
        cls.session.wait_for("return !!window.__QUORVEX_SHELL__", 30)
        run_async(cls.session, PROBE)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.notifications.terminate()
        cls.watcher.terminate()

    def probe(self, kind, name):
        return self.session.execute(f"return window.__probe.{kind}['{name}']")

    def test_commands(self):
        self.assertEqual(
            run_async(self.session, "return JSON.stringify(await window.__QUORVEX_SHELL__"
                      ".invoke('get_app_version'));"),
            '{"version":"0.24.0","platform":"linux","arch":"x86_64","shell_version":"0.1.0"}')
        self.assertEqual(
            run_async(self.session, "return JSON.stringify(await window.__QUORVEX_SHELL__"
                      ".invoke('get_platform_info'));"),
            '{"arch":"x86_64","is_desktop":true,"os":"linux"}')
        for name in ("minimize_to_tray", "Get_app_version"):
            with self.assertRaisesRegex(RuntimeError, "not found"):
                run_async(self.session, f"return await window.__QUORVEX_SHELL__.invoke('{name}');")
        with self.assertRaisesRegex(RuntimeError, 'missing required argument "body"'):
            run_async(self.session, "return await window.__QUORVEX_SHELL__.invoke("
                      "'show_native_notification', {title: 't'});")

    def test_notification_button_reaches_the_page(self):
        for tag in ("alert-41", "alert-42"):
            run_async(self.session, """return await window.__QUORVEX_SHELL__.invoke(
                'show_native_notification', {title: 'Claude needs approval', body: 'rm -rf build/',
                severity: 'critical', tag: arguments[0],
                actions: [{id: 'approve', title: 'Aprovar'}, {id: 'reject', title: 'Rejeitar'}]});""",
                      tag)
        shown = json.loads(call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                "org.quorvex.test.NotificationServer", "Shown")[0])
        mine = [n for n in shown if n["summary"] == "Claude needs approval"]
        self.assertEqual(len(mine), 2)
        self.assertEqual(mine[0]["actions"], ["approve", "Aprovar", "reject", "Rejeitar"])

        def invoke(notification, key):
            call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                 "org.quorvex.test.NotificationServer", "Invoke",
                 GLib.Variant("(us)", (notification["id"], key)))
        # A click on the body of the first is the server's "default" action: nothing reaches the
        # page. The button of the second does, and only it.
        invoke(mine[0], "default")
        invoke(mine[1], "approve")
        expected = {"notification_tag": "alert-42", "action_id": "approve"}
        wait(lambda: self.probe("page", "quorvex:notification-action"), "the page event")
        time.sleep(0.3)
        self.assertEqual(self.probe("page", "quorvex:notification-action"), [expected])
        self.assertEqual(self.probe("events", "notification-action"), [expected])

    def test_tray_menu_and_click(self):
        item = tray_item()
        layout = call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                      GLib.Variant("(iias)", (0, -1, [])))[1]
        entries = [child[1].get("label", child[1].get("type")) for child in layout[2]]
        self.assertEqual(entries, ["Mostrar", "Nova Sessão", "separator", "Sair"])
        # The application's own icon (installed with its desktop entry), not a generic one.
        def item_property(name):
            return call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)))[0]
        self.assertEqual(item_property("IconName"), "com.marlet.quorvexterminal")
        self.assertEqual(len(item_property("IconPixmap")), 1)
        shortcuts = {child[1].get("label"): child[1].get("shortcut") for child in layout[2]}
        self.assertEqual(shortcuts["Sair"], [["Control", "Shift", "Q"]])

        def click(dbus_id):
            call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (dbus_id, "clicked", GLib.Variant("i", 0), 0)))

        def activate():
            call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (0, 0)))

        wait(window_visible, "the window")
        activate()  # a left click hides the visible window
        wait(lambda: not window_visible(), "the window to hide")
        before = len(self.probe("events", "new-session-requested"))
        click(2)  # "Nova Sessão" shows it and asks for a session, once
        wait(window_visible, "the window to show")
        wait(lambda: len(self.probe("events", "new-session-requested")) == before + 1, "the event")
        time.sleep(0.3)
        self.assertEqual(self.probe("events", "new-session-requested")[before:], [None])
        activate()
        wait(lambda: not window_visible(), "the window to hide")
        click(1)  # "Mostrar"
        wait(window_visible, "the window to show")
        click(1)  # never hides
        time.sleep(0.3)
        self.assertTrue(window_visible())

    def test_global_shortcuts_use_the_logo_key(self):
        wait(window_visible, "the window")
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        before = len(self.probe("events", "new-session-requested"))
        subprocess.run(["xdotool", "key", "super+shift+n"], check=True)
        wait(window_visible, "the window to show")
        wait(lambda: len(self.probe("events", "new-session-requested")) > before, "the event")
        time.sleep(0.5)
        self.assertEqual(len(self.probe("events", "new-session-requested")), before + 1)
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(window_visible, "the window to show")

    def test_a_held_shortcut_acts_once(self):
        wait(window_visible, "the window")
        before = len(self.probe("events", "new-session-requested"))
        # Held for two seconds, the key repeats (X auto-repeat): still one action.
        subprocess.run(["xdotool", "keydown", "super+shift+n"], check=True)
        time.sleep(2)
        subprocess.run(["xdotool", "keyup", "n"], check=True)
        subprocess.run(["xdotool", "keyup", "shift", "super"], check=True)
        wait(lambda: len(self.probe("events", "new-session-requested")) > before, "the event")
        time.sleep(0.5)
        self.assertEqual(len(self.probe("events", "new-session-requested")), before + 1)
        # The next stroke acts again.
        subprocess.run(["xdotool", "key", "super+shift+n"], check=True)
        wait(lambda: len(self.probe("events", "new-session-requested")) == before + 2, "the event")

    def test_control_keys_reach_the_focused_page(self):
        wait(window_visible, "the window")
        focus_window()
        self.session.execute("""
            window.__keys = [];
            document.body.insertAdjacentHTML('afterbegin', '<textarea id="keys-probe"></textarea>');
            const input = document.getElementById('keys-probe');
            input.addEventListener('keydown', (e) => window.__keys.push(
                [e.ctrlKey, e.shiftKey, e.key.toLowerCase()]));
            input.focus();""")
        before = len(self.probe("events", "new-session-requested"))
        subprocess.run(["xdotool", "key", "--delay", "80", "ctrl+n", "ctrl+q", "ctrl+shift+t", "x"],
                       check=True)
        wait(lambda: self.session.execute("return window.__keys.some((k) => k[2] === 'x')"),
             "the keys to reach the page")
        keys = self.session.execute("return window.__keys.filter((k) => k[2] !== 'control' "
                                    "&& k[2] !== 'shift')")
        self.assertEqual(keys, [[True, False, "n"], [True, False, "q"], [True, True, "t"],
                                [False, False, "x"]])
        # Neither the window nor the client was touched by them.
        self.assertTrue(window_visible())
        self.assertEqual(len(self.probe("events", "new-session-requested")), before)
        self.session.execute("document.getElementById('keys-probe').remove()")

    def test_system_link_leaves_a_hidden_window_hidden(self):
        wait(window_visible, "the window")
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        before = len(self.probe("page", "quorvex:deep-link"))
        link = "quorvex:///pair?code=HIDDEN-1"
        subprocess.run(["gio", "open", link], check=True, timeout=30)
        wait(lambda: len(self.probe("page", "quorvex:deep-link")) > before, "the deep link", 30)
        self.assertEqual(self.probe("page", "quorvex:deep-link")[-1]["url"], link)
        time.sleep(0.5)
        self.assertFalse(window_visible())
        # A plain second launch, as from the desktop's launcher, brings the window back.
        second = subprocess.run([BINARY], capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait(window_visible, "the window to show")

    def test_gio_open_reaches_the_running_page(self):
        link = "quorvex:///pair?code=E2E-123&code=E2E-456&x=a+b"
        subprocess.run(["gio", "open", link], check=True, timeout=30)
        wait(lambda: self.probe("page", "quorvex:deep-link"), "the deep link", 30)
        self.assertEqual(self.probe("page", "quorvex:deep-link")[-1],
                         {"path": "/pair", "query": {"code": "E2E-456", "x": "a b"}, "url": link})

    def test_z_refresh_token_survives_a_restart_in_the_keyring(self):
        shell = "window.__QUORVEX_SHELL__"
        run_async(self.session, f"await {shell}.invoke('plugin:secret-store|set', "
                  f"{{name: 'quorvex-refresh', value: '{TOKEN}'}});")
        with self.assertRaisesRegex(RuntimeError, "no secret may be kept"):
            run_async(self.session, f"await {shell}.invoke('plugin:secret-store|get', "
                      "{name: 'other'});")
        # The client's vault reads it back through its desktop store.
        self.session.close()
        type(self).session = Session(BINARY)
        self.session.navigate("quorvex-app://app/app/")
        self.session.wait_for("return !!window.__QUORVEX_SHELL__", 30)
        run_async(self.session, PROBE)
        self.assertEqual(run_async(self.session, f"return await {shell}.invoke("
                                   "'plugin:secret-store|get', {name: 'quorvex-refresh'});"),
                         TOKEN)
        # In no file the application writes: everything under HOME but the keyring's own.
        home = os.environ["HOME"]
        keyrings = os.path.join(os.environ["XDG_DATA_HOME"], "keyrings")
        for folder, _dirs, files in os.walk(home):
            if folder.startswith(keyrings):
                continue
            for name in files:
                path = os.path.join(folder, name)
                try:
                    with open(path, "rb") as handle:
                        self.assertNotIn(TOKEN.encode(), handle.read(), path)
                except OSError:
                    pass


def window_state():
    """The main window's ICCCM state as the window manager sets it: "Normal", "Iconic" or None."""
    found = subprocess.run(["xdotool", "search", "--name", "^QU0RVEX Terminal$"],
                           capture_output=True, text=True).stdout.split()
    for window in found:
        state = subprocess.run(["xprop", "-id", window, "WM_STATE"], capture_output=True,
                               text=True).stdout
        if "window state:" in state:
            return state.split("window state:")[1].split()[0]
    return None


class UnderAWindowManager(unittest.TestCase):
    """With openbox managing the window, as on a desktop: a minimized window comes back."""

    def setUp(self):
        self.watcher = start_helper("status_notifier_watcher.py")
        self.addCleanup(ShortcutsAtStartUp.stop, self.watcher)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.addCleanup(ShortcutsAtStartUp.stop, self.manager)
        app = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(ShortcutsAtStartUp.stop, app)
        wait(lambda: window_visible() and window_state() == "Normal", "the managed window", 60)

    def minimize(self):
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                 "^QU0RVEX Terminal$"], capture_output=True, text=True,
                                timeout=10).stdout.split()[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True, timeout=10)
        wait(lambda: window_state() == "Iconic", "the window to be minimized")

    def test_the_tray_and_the_shortcut_restore_a_minimized_window(self):
        item = tray_item()

        def activate():
            call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (0, 0)))

        for restore in (activate, lambda: subprocess.run(["xdotool", "key", "super+shift+t"],
                                                          check=True)):
            self.minimize()
            restore()
            wait(lambda: window_visible() and window_state() == "Normal", "the window to come back")
            time.sleep(0.5)
            self.assertEqual(window_state(), "Normal")
        # A window on screen still hides, and comes back.
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        activate()
        wait(window_visible, "the window to show")


class ShortcutsAtStartUp(unittest.TestCase):
    """Runs after DesktopIntegration (its instance has ended): each test starts a plain instance."""

    def launch(self):
        app = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
        self.addCleanup(self.stop, app)
        wait(window_visible, "the window", 60)
        return app

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=20)
        for stream in (process.stdout, process.stderr):
            if stream is not None:
                stream.close()

    def stderr_lines(self, app):
        if app.poll() is None:
            app.terminate()
            app.wait(timeout=20)
        return [line for line in app.stderr.read().splitlines() if line.startswith("global shortcuts")]

    def test_a_combination_held_by_another_program_is_reported_and_start_up_goes_on(self):
        grabber = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "..", "support", "grab_key.py"),
                                    "super+shift+n"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, grabber)
        self.assertEqual(grabber.stdout.readline().strip(), "ready")
        app = self.launch()
        # The other shortcut is in place and works.
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)
        wait(window_visible, "the window to show")
        settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "quorvex-terminal", "shortcuts.conf")
        self.assertEqual(self.stderr_lines(app), [
            "global shortcuts: Super+Shift+N (open a new terminal session) is held by another "
            "program; continuing without it. Another combination can be set in " + settings])

    def test_the_settings_file_chooses_the_combinations(self):
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "quorvex-terminal")
        os.makedirs(folder, exist_ok=True)
        settings = os.path.join(folder, "shortcuts.conf")
        with open(settings, "w") as out:
            out.write("# mine\ntoggle-window = Ctrl+Alt+Y\nnew-session = none\nbogus line\n")
        self.addCleanup(os.remove, settings)
        app = self.launch()
        subprocess.run(["xdotool", "key", "super+shift+t"], check=True)  # no longer ours
        time.sleep(0.5)
        self.assertTrue(window_visible())
        subprocess.run(["xdotool", "key", "ctrl+alt+y"], check=True)
        wait(lambda: not window_visible(), "the window to hide")
        self.assertEqual(self.stderr_lines(app), [
            "global shortcuts: " + settings + " line 4: expected \"name = key combination\""])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + UNITTEST_ARGUMENTS, verbosity=2)
