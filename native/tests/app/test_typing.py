"""Typing in the desktop window, as a person types: real X key events into the paired window.

quorvex-devhost runs on a free loopback port with a plain bash; the real quorvex-terminal pairs with
its PAIRING_JSON line (driven by WebKitWebDriver), then `xdotool` types into the focused window:
spaces, capitals, symbols, accented letters and a dead-key sequence. What the shell received is read
back byte for byte from the files it wrote.

Runs inside tests/desktop-session (Xvfb, private D-Bus session, own HOME):
  test_typing.py --terminal QUORVEX_TERMINAL_BINARY --devhost QUORVEX_DEVHOST_BINARY
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_window import TERMINAL_ROWS, focus_terminal, pair, xdotool  # noqa: E402
from reference_host import ReferenceHost  # noqa: E402
from webdriver import Session  # noqa: E402

_arguments = argparse.ArgumentParser(description="Typing in the desktop window.")
_arguments.add_argument("--terminal", required=True, help="the quorvex-terminal executable")
_arguments.add_argument("--devhost", required=True, help="the quorvex-devhost executable")
_arguments.add_argument("--artifacts", help="a folder for screenshots of the whole display")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
TERMINAL = os.path.abspath(_options.terminal)
DEVHOST = os.path.abspath(_options.devhost)


# Typed with `xdotool type`: every character becomes the key (and Shift) that types it.
ASCII_CORPUS = ("The quick brown fox: 'single' \"double\" \\back\\slash ~/path $HOME {a,b} [x] (y) "
                "<z> a|b & c; 100% #h @a ^c *s _u +p =e ?q !b `tick` Hello World")
# Letters outside the X keymap: xdotool lends them a spare keycode at the keymap's first level,
# and a capital such as Ü arrived as its lower-case letter under Xvfb; the browser suite types
# accented capitals through real key events instead.
ACCENTED = "çãñ"

CLIPBOARD_READER = """
import sys, gi
gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk
sys.stdout.write(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '')
"""

# Owns the X clipboard with the given text until it is ended, as an editor the text was copied
# from does (there is no clipboard manager under Xvfb).
CLIPBOARD_OWNER = """
import sys, gi
gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)
print('owned', flush=True)
Gtk.main()
"""


class TypingInTheDesktopWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="typing-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        cls.host = ReferenceHost(DEVHOST, cls.scratch)
        cls.artifacts = _options.artifacts or os.path.join(cls.scratch, "artifacts")
        os.makedirs(cls.artifacts, exist_ok=True)
        cls.session = None

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()
        cls.host.halt()

    def wait_for_prompt(self, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            rows = [row.rstrip() for row in self.s.execute(TERMINAL_ROWS) if row.strip()]
            if rows and rows[-1] == "$":
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"no prompt in the terminal: {rows[-5:]}")
            time.sleep(0.1)

    def rows(self):
        return [row.rstrip() for row in self.s.execute(TERMINAL_ROWS)]

    def wait_for_rows(self, check, what, timeout=20):
        deadline = time.monotonic() + timeout
        while not check(self.rows()):
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal does not show {what}: {self.rows()}")
            time.sleep(0.1)

    def clipboard_text(self, timeout=10):
        """What the X clipboard holds, as another application pastes it."""
        deadline = time.monotonic() + timeout
        while True:
            text = subprocess.run(["/usr/bin/python3", "-c", CLIPBOARD_READER], capture_output=True,
                                  text=True, timeout=20).stdout
            if text or time.monotonic() > deadline:
                return text
            time.sleep(0.2)

    def shot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artifacts, f"typing-{name}.png")],
                       check=False, timeout=30)

    def expect_home_file(self, name, expected, timeout=20):
        want = expected.encode("utf-8")
        deadline = time.monotonic() + timeout
        while True:
            got = self.host.home_file(name)
            if got == want:
                return
            if time.monotonic() > deadline:
                self.assertEqual(got, want, f"{name} as the shell received it")
            time.sleep(0.1)

    def open_paired_window(self):
        """Pairs the application once for the class's tests; then focuses its terminal for X keys."""
        if type(self).session is None:
            type(self).session = Session(TERMINAL)
            pair(self.session, self.host.pairing_line)
        self.s = self.session
        self.wait_for_prompt()
        focus_terminal(self.s)

    def test_real_key_events_reach_the_shell_byte_for_byte(self):
        self.open_paired_window()

        xdotool("type", "--delay", "40", 'echo "A B" Hello World > echo.txt')
        xdotool("key", "Return")
        self.expect_home_file("echo.txt", "A B Hello World\n")
        self.wait_for_prompt()

        # The terminal's flow control is off, so a Ctrl+Q that reaches the shell stays in the text.
        xdotool("type", "--delay", "40", "stty -ixon; cat > typed.txt")
        xdotool("key", "Return")
        xdotool("type", "--delay", "40", ASCII_CORPUS + " " + ACCENTED)
        # Dead keys: acute then "e", tilde then "o"; each dead key types nothing by itself.
        xdotool("key", "--delay", "60", "dead_acute", "e", "dead_tilde", "o")
        # Ctrl+Q is the shell's XON (0x11), not the application's quit.
        xdotool("key", "ctrl+q")
        xdotool("key", "Return")
        xdotool("key", "ctrl+d")
        self.expect_home_file("typed.txt", ASCII_CORPUS + " " + ACCENTED + "éõ\x11\n")
        self.wait_for_prompt()

        self.shot("typed")

    def test_control_keys_clear_and_paste(self):
        self.open_paired_window()
        # Ctrl+K, Ctrl+/ and Ctrl+Q reach the program as xterm sends them, read raw by the shell;
        # the file written first says the terminal is raw before the keys go.
        xdotool("type", "--delay", "30", "stty raw -echo; echo raw > raw.txt; head -c 3 > keys.bin; stty sane")
        xdotool("key", "Return")
        self.expect_home_file("raw.txt", "raw\n")
        xdotool("key", "--delay", "60", "ctrl+k", "ctrl+slash", "ctrl+q")
        self.expect_home_file("keys.bin", "\x0b\x1f\x11")
        self.wait_for_prompt()

        # Ctrl+Shift+K clears the screen and sends nothing: the line being edited keeps its end,
        # which a Ctrl+K (kill to the end of the line) would have cut.
        xdotool("type", "--delay", "30", "echo marker-$((3*5))")
        xdotool("key", "Return")
        self.wait_for_rows(lambda rows: "marker-15" in rows, "marker-15")

        # Ctrl+Shift+C copies the selection (a double click on the word) to the clipboard.
        box = self.s.execute("""
          const row = [...document.querySelector('.xterm-rows').children].find(
            (each) => each.textContent.trim() === 'marker-15');
          const rect = row.getBoundingClientRect();
          return {x: rect.left + 20, y: rect.top + rect.height / 2};""")
        window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                timeout=10).stdout.strip()
        origin = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
            timeout=10).stdout.split())
        xdotool("mousemove", str(int(origin["X"]) + int(box["x"])), str(int(origin["Y"]) + int(box["y"])))
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        self.s.wait_for("return !!document.querySelector('.xterm-selection div')", 5)
        xdotool("key", "ctrl+shift+c")
        self.assertEqual(self.clipboard_text(), "marker-15")
        self.s.execute("document.querySelector('.xterm-helper-textarea').focus()")
        xdotool("type", "--delay", "30", "echo kept > kept.txt")
        xdotool("key", "--delay", "30", *["Left"] * len(" > kept.txt"))
        self.shot("before-clear")
        xdotool("key", "ctrl+shift+k")
        self.wait_for_rows(lambda rows: not any("marker-15" in row for row in rows), "a cleared screen")
        self.shot("cleared")
        self.assertEqual([row for row in self.rows() if row], ["$ echo kept > kept.txt"])
        xdotool("key", "Return")
        self.expect_home_file("kept.txt", "kept\n")
        self.wait_for_prompt()

        # Ctrl+= and Ctrl+- zoom the font, Ctrl+0 puts it back; the program gets none of them.
        font = "return parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize)"
        size = self.s.execute(font)
        xdotool("type", "--delay", "30", "cat > zoom.txt")
        xdotool("key", "Return")
        xdotool("key", "ctrl+equal")
        self.s.wait_for(f"{font} > {size}", 5)
        self.shot("zoomed-in")
        xdotool("key", "ctrl+minus", "ctrl+minus")
        self.s.wait_for(f"{font} < {size}", 5)
        xdotool("key", "ctrl+0")
        self.s.wait_for(f"{font} === {size}", 5)
        xdotool("type", "z")
        xdotool("key", "Return", "ctrl+d")
        self.expect_home_file("zoom.txt", "z\n")
        self.wait_for_prompt()

        # Ctrl+Shift+V pastes two lines onto the command line; they run only on Enter.
        owner = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD_OWNER,
                                  "echo one > one.txt\necho two > two.txt"],
                                 stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(owner.stdout.readline().strip(), "owned")
            xdotool("key", "ctrl+shift+v")
            self.wait_for_rows(lambda rows: any(row.endswith("echo two > two.txt") for row in rows), "the pasted lines")
            self.shot("pasted")
            # Still on the command line: the shell has run neither line.
            time.sleep(1)
            self.assertIsNone(self.host.home_file("one.txt"))
            xdotool("key", "Return")
            self.expect_home_file("one.txt", "one\n")
            self.expect_home_file("two.txt", "two\n")
        finally:
            owner.terminate()
            owner.wait()
            owner.stdout.close()
        self.wait_for_prompt()

    def test_ctrl_c_stops_a_flood_at_once(self):
        self.open_paired_window()
        xdotool("type", "--delay", "30", "yes")
        xdotool("key", "Return")
        self.wait_for_rows(lambda rows: rows[-5:] == ["y"] * 5, "the flood of y")
        time.sleep(2)
        self.shot("flood")
        # The flood stops at Ctrl+C, and the next command runs with the ordinary wait.
        xdotool("key", "ctrl+c")
        stopped = time.monotonic()
        self.wait_for_prompt()
        # Reported, not asserted: the suite's ordinary wait is the bound.
        sys.stderr.write(f"prompt back {time.monotonic() - stopped:.2f} s after Ctrl+C in the flood\n")
        xdotool("type", "--delay", "30", "echo after-yes > after.txt")
        xdotool("key", "Return")
        self.expect_home_file("after.txt", "after-yes\n")
        self.wait_for_prompt()
        self.shot("after-flood")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *UNITTEST_ARGUMENTS], verbosity=2)
