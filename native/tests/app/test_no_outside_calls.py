"""The real application makes no connection the user did not ask for.

Every HTTP and HTTPS request of the process (web view and native code alike) is sent through a
recording proxy on loopback (`http_proxy`/`https_proxy`). The application starts, shows the
landing page, starts the client and then sits idle; the proxy must record nothing. At the end the
page fetches an outside address on purpose, and the proxy must record exactly that: proof that it
would have seen any other call.

Run through run-under-display (ctest does):
  python3 test_no_outside_calls.py --binary BINARY [--idle SECONDS] [unittest arguments]
"""

import argparse
import os
import socket
import sys
import threading
import time
import unittest

from webdriver import Session

ORIGIN = "quorvex-app://app"
OPTIONS = None


class RecordingProxy:
    """Accepts connections, records each request line (CONNECT host:port, GET http://...) and
    refuses it; nothing is forwarded anywhere."""

    def __init__(self):
        self.requests = []
        self.lock = threading.Lock()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        with connection:
            connection.settimeout(10)
            data = b""
            try:
                while b"\r\n" not in data and len(data) < 8192:
                    chunk = connection.recv(1024)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            with self.lock:
                self.requests.append(data.split(b"\r\n", 1)[0].decode("latin-1") or "(no request line)")
            try:
                connection.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass

    def recorded(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.listener.close()


FONT_LOADED = """
const [weight, done] = arguments;
document.fonts.load(`${weight} 16px "JetBrains Mono"`).then(
  (faces) => done(faces.map((face) => `${face.weight} ${face.style} ${face.status}`)),
  (error) => done([String(error)]));
"""

FETCH_OUTSIDE = """
const [address, done] = arguments;
fetch(address).then((response) => done('answered ' + response.status), (error) => done('failed'));
"""


class NoOutsideCalls(unittest.TestCase):
    def test_start_landing_page_client_and_idle_make_no_outside_connection(self):
        proxy = RecordingProxy()
        environment = dict(os.environ)
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            environment[name] = proxy.url
        # The test drives the application over loopback; loopback is not "outside".
        environment["no_proxy"] = environment["NO_PROXY"] = "127.0.0.1,localhost"
        session = Session(OPTIONS.binary, env=environment)
        try:
            session.wait_for("return document.readyState === 'complete'")
            self.assertEqual(session.url(), ORIGIN + "/index.html")
            # The landing page's monospace font is the packaged one, loaded from our own tree.
            self.assertEqual(session.execute_async(FONT_LOADED, 800),
                             ['800 normal loaded'])

            session.navigate(ORIGIN + "/app/")
            session.wait_for("return document.getElementById('root').childElementCount > 0", 15)
            href = session.wait_for(
                "const l = document.getElementById('quorvex-jetbrains-mono'); return l && l.href", 10)
            self.assertEqual(href, ORIGIN + "/fonts/jetbrains-mono.css")
            for weight in (300, 400, 600, 800):
                self.assertEqual(session.execute_async(FONT_LOADED, weight),
                                 [f'{weight} normal loaded'])

            time.sleep(OPTIONS.idle)
            self.assertEqual(proxy.recorded(), [])

            # Control: a request the page does make goes through the proxy, and only that one.
            self.assertEqual(session.execute_async(FETCH_OUTSIDE, "https://outside.invalid/probe"),
                             "failed")
            deadline = time.monotonic() + 10
            while not proxy.recorded() and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual([line.split()[:2] for line in proxy.recorded()],
                             [["CONNECT", "outside.invalid:443"]])
        finally:
            session.close()
            proxy.close()


if __name__ == "__main__":
    arguments = argparse.ArgumentParser(description="No outside connection from the application.")
    arguments.add_argument("--binary", required=True, help="the quorvex-terminal executable")
    arguments.add_argument("--idle", type=float, default=20.0,
                           help="seconds the started client sits idle (default 20)")
    OPTIONS, unittest_arguments = arguments.parse_known_args()
    OPTIONS.binary = os.path.abspath(OPTIONS.binary)
    unittest.main(argv=[sys.argv[0]] + unittest_arguments, verbosity=2)
