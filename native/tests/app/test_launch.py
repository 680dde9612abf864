"""The first run, as scripts/run starts it: scripts/launch with the real application and the real
reference host.

- Nothing listens on the host port: the script starts the reference host, the application opens
  on the pairing confirmation for it, one press on "Parear" reaches a live shell, and the host
  stops when the application ends. The pairing code shows in no process's command line and in no
  log.
- A host already listens: it is used, no second one starts, and it outlives the application.
- No display: the host serves the client; the script prints the pairing link and its QR code, and
  Ctrl+C stops the host.

Runs inside tests/desktop-session (Xvfb, private D-Bus session, unlocked gnome-keyring, own HOME):
  test_launch.py --top TOP_DIR --terminal QUORVEX_TERMINAL --devhost QUORVEX_DEVHOST \
                 --artifacts DIR
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from desktop_window import ENTER, ORIGIN, TERMINAL_TEXT  # noqa: E402
from webdriver import Session, free_port  # noqa: E402

_arguments = argparse.ArgumentParser(description="The first run of scripts/launch.")
_arguments.add_argument("--top", required=True, help="the repository's top folder")
_arguments.add_argument("--terminal", required=True, help="the quorvex-terminal executable")
_arguments.add_argument("--devhost", required=True, help="the quorvex-devhost executable")
_arguments.add_argument("--artifacts", required=True, help="where screenshots go")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
TOP, TERMINAL, DEVHOST, ARTIFACTS = (os.path.abspath(path) for path in (
    _options.top, _options.terminal, _options.devhost, _options.artifacts))
LAUNCH = os.path.join(TOP, "scripts", "launch")


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def current_code(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/pairing-qr", timeout=5) as answer:
        link = answer.headers["X-QUORVEX-PAIR-URL"]
    return link.split("#pair=", 1)[1]


def processes_of(binary):
    """The pids of the processes started from `binary` in this test's desktop session (its own
    HOME): other tests running beside this one start the same programs."""
    home = b"HOME=" + os.environ["HOME"].encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as handle:
                argv0 = handle.read().split(b"\0")[0].decode(errors="replace")
            if argv0 != binary:
                continue
            with open(f"/proc/{pid}/environ", "rb") as handle:
                if home not in handle.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(int(pid))
    return found


def devhost_processes():
    return processes_of(DEVHOST)


def command_lines_holding(text):
    holders = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as handle:
                if text.encode() in handle.read():
                    holders.append(pid)
        except OSError:
            pass
    return holders


class FirstRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="launch-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        os.makedirs(ARTIFACTS, exist_ok=True)

    def environment(self, port, state):
        return {**os.environ, "QUORVEX_TERMINAL": TERMINAL, "QUORVEX_DEVHOST": DEVHOST,
                "QUORVEX_HOST_PORT": str(port), "QUORVEX_DEVHOST_STATE": state,
                "SHELL": "/bin/bash", "PS1": "$ "}

    def launch_application(self, port, state):
        """scripts/launch as WebKitWebDriver's browser: it starts the application it drives."""
        saved = dict(os.environ)
        os.environ.update(self.environment(port, state))
        try:
            self.s = Session(LAUNCH)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.addCleanup(self.s.close)

    def confirmation_for(self, origin, shot):
        # The window opens on the client (not the landing page) with the link waiting for it.
        self.s.wait_for(f"return location.href === '{ORIGIN}/app/'", 30)
        box = self.s.find("[data-testid=pair-link-confirm]")
        text = self.s.command("GET", f"/element/{box}/text")
        self.assertIn("Parear com este Host?", text)
        self.assertIn(origin, text)
        self.s.screenshot(os.path.join(ARTIFACTS, shot))

    def close_window(self):
        # The user closes the only window: the application ends.
        self.s.command("DELETE", "/window")

    def test_starts_a_host_pairs_with_one_press_and_stops_the_host_with_the_application(self):
        port = free_port()
        state = os.path.join(self.scratch, "state-started")
        self.assertFalse(listening(port))
        self.launch_application(port, state)
        self.confirmation_for(f"http://127.0.0.1:{port}", "first-run-confirmation.png")
        self.assertEqual(len(devhost_processes()), 1)
        self.assertTrue(listening(port))

        # The code the application holds is the host's current one (nothing consumed it yet); it
        # is in no command line and in no log.
        code = current_code(port)
        self.assertEqual(command_lines_holding(code), [])
        with open(os.path.join(state, "devhost.log")) as log:
            self.assertNotIn(code, log.read())

        press = self.s.find("//*[@role='button'][normalize-space(.)='Parear']", "xpath")
        self.s.command("POST", f"/element/{press}/click", {})
        self.s.wait_for("return !!document.querySelector('.xterm-helper-textarea')", 40)
        self.s.command("POST", f"/element/{self.s.find('.xterm-helper-textarea')}/value",
                       {"text": "echo first-$((40+2))" + ENTER})
        wait_until(lambda: "first-42" in [line.strip() for line in
                                          (self.s.execute(TERMINAL_TEXT) or "").splitlines()],
                   20, "the command's output in the terminal")
        self.s.screenshot(os.path.join(ARTIFACTS, "first-run-shell.png"))

        self.close_window()
        wait_until(lambda: not listening(port) and not devhost_processes(), 20,
                   "the reference host to stop with the application")

    def test_uses_a_host_that_already_listens_and_leaves_it_running(self):
        port = free_port()
        state = os.path.join(self.scratch, "state-own")
        os.makedirs(state)
        host = subprocess.Popen([DEVHOST, "--port", str(port), "--state-dir", state],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(host.wait)
        self.addCleanup(host.terminate)
        wait_until(lambda: listening(port), 20, "the test's own host")

        self.launch_application(port, os.path.join(self.scratch, "state-unused"))
        self.confirmation_for(f"http://127.0.0.1:{port}", "first-run-reused-host.png")
        self.assertEqual(devhost_processes(), [host.pid])
        self.close_window()
        wait_until(lambda: not processes_of(TERMINAL), 20, "the application to end")
        time.sleep(0.5)
        self.assertIsNone(host.poll())
        self.assertTrue(current_code(port))

    def test_without_a_display_prints_the_link_and_its_qr_code_and_ctrl_c_stops_the_host(self):
        port = free_port()
        env = self.environment(port, os.path.join(self.scratch, "state-headless"))
        env.pop("DISPLAY", None)
        script = subprocess.Popen([LAUNCH], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        self.addCleanup(script.stdout.close)
        self.addCleanup(lambda: script.poll() is None and script.kill())
        lines = []
        link = None
        for line in script.stdout:
            lines.append(line)
            found = re.search(rf"http://127\.0\.0\.1:{port}/app/#pair=(\S+)", line)
            if found:
                link = found.group(0)
            if "Ctrl+C" in line:
                break
        self.assertIsNotNone(link, "".join(lines))
        qr_rows = [line for line in lines if "\u2588" in line or "\u2580" in line or "\u2584" in line]
        self.assertGreater(len(qr_rows), 10, "".join(lines))

        # The host serves the client, and the link's code pairs.
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/app/", timeout=5) as page:
            self.assertIn(b"<html", page.read().lower())
        code = link.split("#pair=", 1)[1]
        with urllib.request.urlopen(
                f"http://127.0.0.1:{port}/pairing-consume?code={code}", timeout=5) as answer:
            self.assertEqual(answer.status, 200)
            self.assertIn("pairing_token", answer.read().decode())

        script.send_signal(signal.SIGINT)
        self.assertEqual(script.wait(timeout=20), 130)
        wait_until(lambda: not listening(port), 10, "the host to stop on Ctrl+C")


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0], *UNITTEST_ARGUMENTS])
