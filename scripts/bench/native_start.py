"""Measures quorvex-terminal against MiniBrowser; run by bench-native-start on its own display."""

import functools
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "native", "tests", "app"))
from webdriver import Session  # noqa: E402

BINARY = os.environ["QUORVEX_BINARY"]
SERVED = os.environ["QUORVEX_SERVED_DIR"]
RUNS = int(os.environ.get("RUNS", "5"))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
NEON = bytes([0x39, 0xFF, 0x88])  # the landing page's neon, drawn by its title and navigation
START_BUDGET = 1.2  # cold start within 1.2x of MiniBrowser's
MEMORY_BUDGET = 0.9  # memory at most 0.9x MiniBrowser's


def serve_tree():
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=SERVED)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def screen_shows_neon():
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    return pixbuf is not None and pixbuf.get_pixels().find(NEON) >= 0


def time_to_paint(command):
    """Seconds from launch until the landing page's neon shows on screen."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < 60:
            if screen_shows_neon():
                return time.monotonic() - started
            time.sleep(0.005)
        raise RuntimeError(f"{command[0]} never painted the landing page")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        time.sleep(0.5)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    found, stack = [], list(children.get(pid, []))
    while stack:
        current = stack.pop()
        found.append(current)
        stack.extend(children.get(current, []))
    return found


def proportional_memory_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def memory_with_client(binary, client_url):
    """Proportional set size (KiB) of the program and its WebKit processes once /app/ is up."""
    session = Session(binary)
    try:
        session.navigate(client_url)
        session.wait_for("return document.getElementById('root')?.childElementCount > 0", 30)
        time.sleep(3)
        return proportional_memory_kib(descendants(session.driver.pid))
    finally:
        session.close()
        time.sleep(0.5)


def main():
    server, base = serve_tree()
    os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")  # what the shell chooses here
    ours_paint, theirs_paint = [], []
    for _ in range(RUNS):
        ours_paint.append(time_to_paint([BINARY]))
        theirs_paint.append(time_to_paint([MINIBROWSER, base + "/index.html"]))
    ours_memories, theirs_memories = [], []
    for _ in range(3):  # interleaved, like the start-up runs
        ours_memories.append(memory_with_client(BINARY, "quorvex-app://app/app/"))
        theirs_memories.append(memory_with_client(MINIBROWSER, base + "/app/"))
    ours_memory = statistics.median(ours_memories)
    theirs_memory = statistics.median(theirs_memories)
    server.shutdown()

    rows = [
        ("cold start to landing painted (s, median of %d)" % RUNS,
         statistics.median(ours_paint), statistics.median(theirs_paint), START_BUDGET),
        ("memory with /app/ loaded (MiB PSS, median of 3)", ours_memory / 1024, theirs_memory / 1024,
         MEMORY_BUDGET),
    ]
    failed = False
    print(f"{'measure':52} {'quorvex':>9} {'MiniBrowser':>12} {'ratio':>7}")
    for name, ours, theirs, budget in rows:
        ratio = ours / theirs
        verdict = f"ok (budget {budget}x)" if ratio <= budget else f"over {budget}x"
        failed |= ratio > budget
        print(f"{name:52} {ours:9.2f} {theirs:12.2f} {ratio:7.2f}  {verdict}")
    print("paint runs quorvex:", " ".join(f"{v:.2f}" for v in ours_paint))
    print("paint runs MiniBrowser:", " ".join(f"{v:.2f}" for v in theirs_paint))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
