"""Command round trips idle and under stalled services; run by bench-command-stall."""

import os
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "native", "tests", "app"))
from webdriver import Session  # noqa: E402

BINARY = os.environ["QUORVEX_STALL_BINARY"]
ROUNDS = int(os.environ.get("ROUNDS", "2"))
CALLS = int(os.environ.get("CALLS", "100"))
BUS_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "native", "tests", "dbus")
BUDGET = 2.0

# In the page, with no DevTools attached: CALLS sequential get_app_version calls, each timed with
# performance.now(), for at most 17 s (the WebDriver script limit is 20 s). Under load, a notification goes out every 50 ms meanwhile and is never
# awaited (the hung server holds each one until its time limit).
MEASURE = """
const [calls, load, done] = arguments;
const shell = window.__QUORVEX_SHELL__;
(async () => {
  for (let i = 0; i < 5; i++) await shell.invoke('get_app_version');
  let fired = 0;
  const timer = load ? setInterval(() => {
    fired++;
    shell.invoke('show_native_notification', {title: 'Build ' + fired, body: 'finished',
      tag: 'n' + fired, actions: [{id: 'open', title: 'Abrir'}]}).catch(() => {});
  }, 50) : null;
  if (load) await new Promise((r) => setTimeout(r, 500));
  const times = [];
  const started = performance.now();
  for (let i = 0; i < calls && performance.now() - started < 17000; i++) {
    const t0 = performance.now();
    await shell.invoke('get_app_version');
    times.push(performance.now() - t0);
  }
  if (timer) clearInterval(timer);
  return {times, fired};
})().then(done, (e) => done({error: String(e)}));
"""


class StalledHost:
    """A loopback HTTP proxy that accepts every connection and never answers."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.held = []
        self.url = f"http://127.0.0.1:{self.server.getsockname()[1]}"
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.held.append(connection)


def refused_proxy():
    """An address nothing listens on: the update check fails at once."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return f"http://127.0.0.1:{port}"


def start_helper(*args):
    helper = subprocess.Popen(["/usr/bin/python3", os.path.join(BUS_DIR, "notification_server.py"), *args],
                              stdout=subprocess.PIPE, text=True)
    assert helper.stdout.readline().strip() == "ready"
    return helper


def measure(load, proxy):
    # The application (started by WebKitWebDriver, which inherits this environment) reaches its
    # update host through `proxy`; the WebDriver client here talks to loopback directly.
    os.environ["http_proxy"] = proxy
    os.environ["no_proxy"] = "127.0.0.1,localhost"
    session = Session(BINARY)
    try:
        session.wait_for("return !!window.__QUORVEX_SHELL__ && document.readyState === 'complete'", 30)
        time.sleep(1)  # the update task has reached the host by now
        answer = session.execute_async(MEASURE, CALLS, load)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer
    finally:
        session.close()
        time.sleep(0.5)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main():
    stalled = StalledHost()
    idle_times, loaded_times, fired = [], [], 0
    for _ in range(ROUNDS):
        idle_times += measure(False, refused_proxy())["times"]
        server = start_helper("--hang")
        try:
            answer = measure(True, stalled.url)
        finally:
            server.terminate()
            server.wait()
        loaded_times += answer["times"]
        fired += answer["fired"]

    rows = [("p50", percentile(idle_times, 0.5), percentile(loaded_times, 0.5)),
            ("p99", percentile(idle_times, 0.99), percentile(loaded_times, 0.99))]
    print(f"get_app_version round trip from the page (ms), {ROUNDS} rounds; under load "
          f"{fired} notifications to a hung server, update host stalled "
          f"({len(stalled.held)} connections held)")
    print(f"{'':6} {'idle':>9} {'loaded':>9} {'ratio':>7}")
    for name, idle, loaded in rows:
        print(f"{name:6} {idle:9.2f} {loaded:9.2f} {loaded / idle:7.2f}")
    print(f"calls: idle {len(idle_times)}, loaded {len(loaded_times)}; max idle "
          f"{max(idle_times):.2f}, max loaded {max(loaded_times):.2f}")
    ratio = rows[1][2] / rows[1][1]
    # A stalled command shows as calls that never got done within the time the page had.
    complete = len(loaded_times) >= len(idle_times) // 2
    if ratio <= BUDGET and complete and len(stalled.held) > 0:
        print(f"ok: loaded p99 within {BUDGET}x of idle")
        return 0
    print(f"over budget: loaded p99 {ratio:.2f}x idle (budget {BUDGET}x)"
          + ("" if complete else "; under load fewer than half as many calls got done")
          + ("" if stalled.held else "; the update host was never reached"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
