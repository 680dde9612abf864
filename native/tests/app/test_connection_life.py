"""The desktop window over a host that goes away, comes back and freezes, as a person meets it.

quorvex-devhost runs on a free loopback port with a state folder and a bash of its own; the real
quorvex-terminal pairs with its PAIRING_JSON line (driven by WebKitWebDriver) and is then typed into
with real X key events (xdotool). The host is stopped for a while and started again on the same
port and state folder: the window keeps its terminal with a banner while the host is away, finds
it again by itself without pairing, says that the old shell ended, and typing reaches the new one.
A frozen host (SIGSTOP) is noticed in the banner while the user types.

Runs inside tests/desktop-session (Xvfb, private D-Bus session, unlocked gnome-keyring, own HOME):
  test_connection_life.py --terminal QUORVEX_TERMINAL_BINARY --devhost QUORVEX_DEVHOST_BINARY
                          [--artifacts DIR] [--outage SECONDS]
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_window import TERMINAL_ROWS, focus_terminal, pair, xdotool  # noqa: E402
from reference_host import ReferenceHost  # noqa: E402
from webdriver import Session  # noqa: E402

_arguments = argparse.ArgumentParser(description="The desktop window over host outages.")
_arguments.add_argument("--terminal", required=True, help="the quorvex-terminal executable")
_arguments.add_argument("--devhost", required=True, help="the quorvex-devhost executable")
_arguments.add_argument("--artifacts", help="a folder for screenshots of the whole display")
# Long enough for the back-off to grow past its first steps; a person's check runs it for minutes.
_arguments.add_argument("--outage", type=float, default=20, help="seconds the host stays away")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
TERMINAL = os.path.abspath(_options.terminal)
DEVHOST = os.path.abspath(_options.devhost)

BANNER_TEXT = """
  const banner = document.querySelector('[data-testid=connection-banner]');
  return banner ? banner.textContent : null;
"""
AWAY = "Sem conexao com o Host"
STALLED = "O Host parou de responder"
NEW_SHELL = "O shell anterior terminou; este e um novo."


class ConnectionLife(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="connection-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        cls.artifacts = _options.artifacts or os.path.join(cls.scratch, "artifacts")
        os.makedirs(cls.artifacts, exist_ok=True)
        cls.host = ReferenceHost(DEVHOST, cls.scratch)
        cls.session = None

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()
        cls.host.halt()
        sys.stderr.write("--- quorvex-devhost log ---\n" + cls.host.log_text() + "\n")

    # --- helpers ----------------------------------------------------------------------------------

    def shot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artifacts, f"connection-{name}.png")],
                       check=False, timeout=30)

    def screen(self):
        """The terminal's rows joined, without the spaces a narrow window's wrapping adds."""
        return "".join(self.s.execute(TERMINAL_ROWS)).replace(" ", "")

    def terminal_shows(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text.replace(" ", "") not in self.screen():
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal does not show {text!r}: {self.s.execute(TERMINAL_ROWS)}")
            time.sleep(0.2)

    def banner_says(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text not in (self.s.execute(BANNER_TEXT) or ""):
            if time.monotonic() > deadline:
                raise AssertionError(f"the banner does not say {text!r}: {self.s.execute(BANNER_TEXT)!r}")
            time.sleep(0.2)

    def banner_gone(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.s.execute(BANNER_TEXT) is not None:
            if time.monotonic() > deadline:
                raise AssertionError(f"the banner stays: {self.s.execute(BANNER_TEXT)!r}")
            time.sleep(0.2)

    def run_command(self, command):
        """Typed with real X key events into the focused window."""
        xdotool("type", "--delay", "30", command)
        xdotool("key", "Return")

    def home_file(self, name, timeout=20):
        """The file the shell wrote in its home, once it is there and ends its line."""
        deadline = time.monotonic() + timeout
        while True:
            content = self.host.home_file(name)
            if content and content.endswith(b"\n"):
                return content
            if time.monotonic() > deadline:
                raise AssertionError(f"the shell wrote no {name}: {content!r}")
            time.sleep(0.1)

    def paired_devices(self):
        with open(os.path.join(self.host.state, "refresh-tokens.json")) as stored:
            return len(json.load(stored).get("devices", []))

    def pair(self):
        type(self).session = self.s = Session(TERMINAL)
        pair(self.s, self.host.pairing_line)
        self.terminal_shows("$")
        focus_terminal(self.s)

    # --- the user's way ---------------------------------------------------------------------------

    def test_host_away_and_back_then_frozen(self):
        self.pair()
        self.run_command("echo before-$((6*7))")
        self.terminal_shows("before-42")
        self.shot("paired")

        # The host goes away: the terminal and its lines stay, with the banner on top.
        self.host.halt()
        self.banner_says(AWAY)
        time.sleep(_options.outage)
        self.banner_says(AWAY)
        self.assertTrue(self.s.execute("return !!document.querySelector('[data-testid=retry-now]')"))
        self.assertIn("before-42", self.screen())
        self.assertIsNotNone(self.s.execute("return localStorage.getItem('quorvex-ws-url')"))
        self.shot("away")

        # Back on the same port and state folder: found again by itself (the back-off is at most
        # 30 s), with no pairing, and told that the shell is a new one.
        self.host.start()
        self.terminal_shows(NEW_SHELL, timeout=60)
        self.banner_gone()
        self.shot("back")
        self.run_command("echo back-$((6*7))")
        self.terminal_shows("back-42")
        self.assertEqual(self.paired_devices(), 1)

        self.run_command("echo $$ > shell-before.txt")
        shell = self.home_file("shell-before.txt")

        # A frozen host: what the user types is not echoed, and the banner says so.
        self.host.signal(signal.SIGSTOP)
        frozen = time.monotonic()
        self.run_command("echo still here")
        self.banner_says(STALLED, timeout=15)
        sys.stderr.write(f"frozen host named in the banner after {time.monotonic() - frozen:.1f} s\n")
        self.shot("frozen")
        self.host.signal(signal.SIGCONT)
        self.banner_gone(timeout=45)
        self.run_command("echo thawed-$((6*7))")
        self.terminal_shows("thawed-42")
        # The same shell as before the freeze, and no word of a new one.
        self.run_command("echo $$ > shell-after.txt")
        self.assertEqual(self.home_file("shell-after.txt"), shell)
        self.assertEqual(self.screen().count(NEW_SHELL.replace(" ", "")), 1)
        self.assertEqual(self.paired_devices(), 1)
        self.shot("thawed")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *UNITTEST_ARGUMENTS], verbosity=2)
