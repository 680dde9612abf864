"""The product end to end, as a user meets it on the desktop.

quorvex-devhost runs on a free loopback port with a state folder and a bash of its own; the real
quorvex-terminal is driven by WebKitWebDriver. The user goes from the landing page to the client,
pastes the host's PAIRING_JSON line into the pairing screen and presses "Conectar", types a command
into the terminal and reads its output; then restarts the application, which reconnects to the same
host and session from the refresh token kept in gnome-keyring, without pairing again.

Runs inside tests/desktop-session (Xvfb, private D-Bus session, unlocked gnome-keyring, own HOME):
  test_end_to_end.py --terminal QUORVEX_TERMINAL_BINARY --devhost QUORVEX_DEVHOST_BINARY
"""
import argparse
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_window import ENTER, ORIGIN, TERMINAL_TEXT  # noqa: E402
from reference_host import ReferenceHost  # noqa: E402
from webdriver import Session  # noqa: E402

_arguments = argparse.ArgumentParser(description="The product end to end.")
_arguments.add_argument("--terminal", required=True, help="the quorvex-terminal executable")
_arguments.add_argument("--devhost", required=True, help="the quorvex-devhost executable")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
TERMINAL = os.path.abspath(_options.terminal)
DEVHOST = os.path.abspath(_options.devhost)



class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="e2e-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        # A plain /bin/bash, start-up files and all, in the desktop session's own home.
        cls.host = ReferenceHost(DEVHOST, cls.scratch, shell="/bin/bash", home=os.environ["HOME"])
        cls.session = None

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()
        cls.host.halt()
        sys.stderr.write("--- quorvex-devhost log ---\n" + cls.host.log_text() + "\n")

    # --- page helpers -------------------------------------------------------------------------

    def find(self, selector, using="css selector"):
        return self.s.find(selector, using, timeout=15)

    def click(self, selector, using="css selector"):
        element = self.find(selector, using)
        # The pairing screen scrolls inside the page at 420x800: bring the control into the
        # middle of its scroll area first, as a person scrolls to it.
        self.s.execute("arguments[0].scrollIntoView({block: 'center'})",
                       {"element-6066-11e4-a52e-4f735466cecf": element})
        self.s.command("POST", f"/element/{element}/click", {})

    def type_into(self, selector, text):
        self.s.command("POST", f"/element/{self.find(selector)}/value", {"text": text})

    def terminal_shows(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.s.execute(TERMINAL_TEXT) or ""
            if text in shown:
                return shown
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal does not show {text!r}:\n{shown}")
            time.sleep(0.2)

    def start_application(self):
        type(self).session = Session(TERMINAL)
        self.s = self.session
        self.s.wait_for("return document.readyState === 'complete'", 30)
        # The landing page's entry button leads to the client.
        self.assertEqual(self.s.url(), ORIGIN + "/index.html")
        self.click("[data-app-entry]")
        self.s.wait_for(f"return location.href === '{ORIGIN}/app/'", 15)
        # Errors the host answers (keystrokes before authentication, say) are logged by the client.
        self.s.execute("""window.__hostErrors = []; const log = console.error;
            console.error = (...parts) => { const line = parts.map(String).join(' ');
              if (line.includes('Server error')) window.__hostErrors.push(line);
              log.apply(console, parts); };""")

    def host_errors(self):
        return self.s.execute("return window.__hostErrors")

    def run_in_terminal(self, command):
        # Real key input into the terminal's own input element.
        self.s.wait_for("return !!document.querySelector('.xterm-helper-textarea')", 20)
        self.type_into(".xterm-helper-textarea", command + ENTER)

    # --- the user's way -------------------------------------------------------------------------

    def test_pair_type_restart_and_reconnect(self):
        self.s = None
        self.start_application()
        # The pairing screen offers its field at once: inside the desktop window the page's own
        # origin is not a host, so nothing is looked up there and no waiting splash shows.
        self.find("[data-testid=pairing-screen]")
        time.sleep(1.5)
        screen = self.s.execute("""return {
            splash: !!document.querySelector('[data-testid=pairing-splash]'),
            info: !!document.querySelector('[data-testid=pairing-info]'),
            useHost: [...document.querySelectorAll('[role=button]')].some(
              (b) => b.textContent.trim() === 'Usar este Host')}""")
        self.assertFalse(screen["splash"], "the waiting splash shows in the desktop window")
        self.assertTrue(screen["info"])
        self.assertFalse(screen["useHost"], "the desktop page offers its own origin as a host")

        # The host's pairing endpoints answer the desktop page's own origin.
        answer = self.s.execute_async("""const [origin, done] = arguments;
            fetch(origin + '/pairing-consume?code=not-a-code').then(
              (r) => done({status: r.status}), (e) => done({error: String(e)}));""",
                                      self.host.origin)
        self.assertEqual(answer, {"status": 401})

        # Pairing, as the README says: the whole PAIRING_JSON line into the field, then "Conectar".
        self.type_into("textarea", self.host.pairing_line)
        self.click("//*[@role='button'][normalize-space(.)='Conectar']", "xpath")
        self.s.wait_for("return !!document.querySelector('.xterm-rows')", 40)
        self.terminal_shows("~", 20)  # the shell's prompt, in the home folder

        self.run_in_terminal("echo quorvex-$((6*7))")
        self.terminal_shows("quorvex-42")
        shown = self.s.execute(TERMINAL_TEXT)
        # The command's own line, apart from the echoed command line that holds the text too.
        self.assertIn("quorvex-42", [line.strip() for line in shown.splitlines()])
        self.assertEqual(self.host_errors(), [])

        self.s.close()
        type(self).session = None

        # Restart: the saved credentials reconnect into the same host and the same shell.
        self.start_application()
        self.s.wait_for("return !!document.querySelector('.xterm-rows')", 40)
        self.terminal_shows("quorvex-42", 20)  # the session's recent output, sent back on reattach
        self.run_in_terminal("echo again-$((2+3))")
        self.terminal_shows("again-5")
        self.assertEqual(self.host_errors(), [])
        self.assertEqual(self.host.lines.count(self.host.pairing_line), 1)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + UNITTEST_ARGUMENTS, verbosity=2)
