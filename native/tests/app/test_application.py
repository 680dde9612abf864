"""The real application under Xvfb and a private D-Bus session, driven by WebKitWebDriver.

Run through run-under-display (ctest does):
  python3 test_application.py --binary BINARY [--artifacts DIR] [unittest arguments]
"""

import argparse
import http.server
import os
import re
import subprocess
import sys
import threading
import time
import unittest

from webdriver import Session

BINARY = os.environ.get("QUORVEX_BINARY", "")
ARTIFACTS = os.environ.get("QUORVEX_ARTIFACTS", "/tmp")
LINE_ENDS = "lf"  # of the pages packed into BINARY: "crlf" for the CR LF test build
ORIGIN = "quorvex-app://app"


class RemoteSite:
    """A loopback HTTP server standing for any remote site; it records every request."""

    def __init__(self):
        self.requests = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                body = b"<!doctype html><title>remote</title><p>remote page</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


def install_fake_browser():
    """Makes the desktop's default http(s) handler a script that records the addresses it gets."""
    data = os.environ["XDG_DATA_HOME"]
    config = os.environ["XDG_CONFIG_HOME"]
    opened = os.path.join(os.environ["QUORVEX_TEST_SCRATCH"], "opened.txt")
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    with open(os.path.join(data, "applications", "fake-browser.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                    f"Exec=/bin/sh -c 'echo \"$1\" >> {opened}' sh %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as mime:
        mime.write("[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                   "x-scheme-handler/https=fake-browser.desktop\n")
    return opened


def read_lines(path, wait=5.0, expect=1):
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as handle:
                lines = [line.strip() for line in handle if line.strip()]
            if len(lines) >= expect:
                return lines
        time.sleep(0.1)
    return []


INVOKE = """
const [command, args, done] = arguments;
window.__QUORVEX_SHELL__.invoke(command, args).then(
  (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error.message) }));
"""

FETCH_PAGE = """
const [path, done] = arguments;
fetch(path).then(async (response) => done({
  policy: response.headers.get('content-security-policy'),
  type: response.headers.get('content-type'),
  body: await response.text() }), (error) => done({ error: String(error) }));
"""


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opened = install_fake_browser()
        cls.remote = RemoteSite()
        cls.session = Session(BINARY)
        cls.session.wait_for("return document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.remote.close()

    def setUp(self):
        self.s = self.session
        self.s.navigate(ORIGIN + "/index.html")
        self.s.wait_for("return document.readyState === 'complete'")

    def invoke(self, command, args=None):
        return self.s.execute_async(INVOKE, command, args or {})

    def test_landing_page_shows_and_its_scripts_run(self):
        self.assertEqual(self.s.url(), ORIGIN + "/index.html")
        served = self.s.execute_async(FETCH_PAGE, "/index.html")["body"]
        self.assertEqual("\r\n" in served, LINE_ENDS == "crlf")
        page = self.s.execute("""return {
            lang: document.documentElement.lang,
            entry: document.querySelector('[data-app-entry]').textContent,
            installerHidden: [...document.querySelectorAll('[data-installer]')].every((e) => e.hidden),
            background: getComputedStyle(document.body).backgroundColor,
            width: window.innerWidth, height: window.innerHeight }""")
        self.assertEqual(page["lang"], "pt-BR")
        self.assertEqual(page["entry"], "entrar no terminal_")
        self.assertTrue(page["installerHidden"])  # no installer image in this build
        self.assertEqual(page["background"], "rgb(10, 10, 10)")  # the nonce'd style applies
        self.assertEqual((page["width"], page["height"]), (420, 800))
        # The listed inline scripts run: the replay writes lines, the counters count up.
        self.s.wait_for("return document.querySelectorAll('#termbody .ln').length >= 2", 10)
        self.s.wait_for("return document.querySelector('[data-count=\"23\"]').textContent === '23'", 10)
        time.sleep(1.5)  # let the character rain fall into view
        self.s.screenshot(os.path.join(ARTIFACTS, "landing.png"))

    def test_without_a_gpu_the_page_gets_no_webgl(self):
        # Under Xvfb there is no DRM render node: WebGL could only be the software rasteriser,
        # so the window offers none (and the terminal draws with the DOM).
        if os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri")):
            self.skipTest("this machine has a GPU render node")
        contexts = self.s.execute("""const canvas = document.createElement('canvas');
            return [canvas.getContext('webgl2') === null, canvas.getContext('webgl') === null,
                    document.createElement('canvas').getContext('2d') !== null]""")
        self.assertEqual(contexts, [True, True, True])

    def test_the_web_process_loads_the_module_beside_the_executable(self):
        # The build puts the idle-memory module in web-extensions/ beside the program; the page's
        # web process must have found it there (without it the program runs, silently).
        module = os.path.join(os.path.dirname(os.path.realpath(BINARY)), "web-extensions",
                              "quorvex-web-process.so")
        self.assertTrue(os.path.exists(module), module)
        mapped = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/maps") as handle:
                    if module in handle.read():
                        mapped.append(pid)
            except OSError:
                continue
        self.assertTrue(mapped, f"no process maps {module}")

    def test_returning_user_label(self):
        self.s.execute("localStorage.setItem('quorvex-ws-url', 'ws://127.0.0.1:1/ws')")
        self.s.navigate(ORIGIN + "/index.html")
        self.s.wait_for("return document.readyState === 'complete'")
        label = self.s.wait_for("""const t = document.querySelector('[data-app-entry]').textContent;
            return t === 'entrar no terminal_' ? null : t""", 5)
        self.s.execute("localStorage.removeItem('quorvex-ws-url')")
        self.assertEqual(label, "voltar ao seu terminal_")

    def test_unlisted_inline_script_does_not_run(self):
        ran = self.s.execute("""
            const listed = document.createElement('script');
            listed.textContent = document.querySelectorAll('script')[0].textContent;
            document.body.appendChild(listed);
            const unlisted = document.createElement('script');
            unlisted.textContent = 'window.__unlisted = true;';
            document.body.appendChild(unlisted);
            return window.__unlisted === true""")
        self.assertFalse(ran)

    def test_every_load_gets_new_nonces(self):
        first = self.s.execute_async(FETCH_PAGE, "/app/")
        second = self.s.execute_async(FETCH_PAGE, "/app/")
        nonces = []
        for answer in (first, second):
            self.assertTrue(answer["type"].startswith("text/html"))
            header = re.search(r"style-src [^;]*'nonce-(\d+)'", answer["policy"]).group(1)
            body = re.search(r'<style nonce="(\d+)"', answer["body"]).group(1)
            self.assertEqual(header, body)
            self.assertRegex(answer["policy"],
                             r"script-src 'self' 'unsafe-inline'( 'sha256-[A-Za-z0-9+/=]+')+;")
            nonces.append(header)
        self.assertNotEqual(nonces[0], nonces[1])
        landing = self.s.execute_async(FETCH_PAGE, "/")["policy"]
        script_src = re.search(r"script-src ([^;]*);", landing).group(1).split()
        self.assertEqual(script_src[:2], ["'self'", "'unsafe-inline'"])
        self.assertEqual(len(script_src), 2 + len(re.findall("sha256", first["policy"])) + 3)
        # Reloading the page itself also changes the nonce it carries.
        before = self.s.execute("return document.querySelector('style[nonce]').nonce")
        self.s.navigate(ORIGIN + "/index.html")
        after = self.s.execute("return document.querySelector('style[nonce]').nonce")
        self.assertNotEqual(before, after)

    def test_the_policy_allows_no_eval_no_media_and_connections_only_for_the_host(self):
        before = len(self.remote.requests)
        probed = self.s.execute_async("""
            const [remote, done] = arguments;
            const result = {};
            try { eval('1'); result.eval = 'ran'; } catch (e) { result.eval = e.name; }
            try { new Function('return 1')(); result.fn = 'ran'; } catch (e) { result.fn = e.name; }
            const audio = document.createElement('audio');
            audio.src = remote + '/sound.ogg';
            document.body.appendChild(audio);
            const embed = document.createElement('object');
            embed.data = remote + '/object.swf';
            document.body.appendChild(embed);
            // The paired host's pairing endpoint and WebSocket stay reachable.
            fetch(remote + '/pairing-qr', { mode: 'no-cors' }).then(
              () => { result.fetch = true; }, (e) => { result.fetch = String(e); }).finally(() => {
                const socket = new WebSocket(remote.replace('http', 'ws') + '/ws');
                socket.onerror = () => { result.socket = 'tried'; done(result); };
                socket.onopen = () => { result.socket = 'open'; done(result); };
              });""", self.remote.url)
        self.assertEqual(probed["eval"], "EvalError")
        self.assertEqual(probed["fn"], "EvalError")
        self.assertIs(probed["fetch"], True)
        time.sleep(1)
        asked = self.remote.requests[before:]
        self.assertIn("/pairing-qr", asked)
        self.assertIn("/ws", asked)  # the socket's upgrade request reached the host
        self.assertNotIn("/sound.ogg", asked)
        self.assertNotIn("/object.swf", asked)

    def test_lookup_serves_client_for_its_paths(self):
        for path in ("/app", "/app/", "/app/index.html", "/app%2Findex.html"):
            body = self.s.execute_async(FETCH_PAGE, path)["body"]
            self.assertIn('<div id="root">', body, path)
        for path in ("/", "/index.html", "/no/such/page", "/assets/icon-72.png"):
            body = self.s.execute_async(FETCH_PAGE, path)["body"]
            self.assertIn('lang="pt-BR"', body, path)
        manifest = self.s.execute_async(FETCH_PAGE, "/manifest.json")
        self.assertEqual(manifest["type"], "application/json")
        self.assertIsNone(manifest["policy"])

    def test_entry_button_starts_the_client_with_its_styles(self):
        button = self.s.command("POST", "/element", {"using": "css selector",
                                                     "value": "[data-app-entry]"})
        element = list(button.values())[0]
        self.s.command("POST", f"/element/{element}/click", {})
        self.s.wait_for(f"return location.href === '{ORIGIN}/app/'", 10)
        self.s.wait_for("return document.getElementById('root').childElementCount > 0", 15)
        # WebKit holds back style elements added while a style sheet link is still loading; the
        # client's font sheet arrives a little after its first draw.
        self.s.wait_for("const l = document.getElementById('quorvex-jetbrains-mono'); "
                        "return !!(l && l.sheet)", 15)
        styles = self.s.execute("""
            const made = document.createElement('style');
            made.textContent = '#probe-made { width: 123px; }';
            document.head.appendChild(made);
            const holder = document.createElement('div');
            holder.innerHTML = '<style>#probe-markup { width: 77px; }</style>';
            document.head.appendChild(holder.firstChild);
            const probe = (id) => { const d = document.createElement('div'); d.id = id;
              document.body.appendChild(d); const w = getComputedStyle(d).width; d.remove(); return w; };
            return { made: probe('probe-made'), markup: probe('probe-markup'),
                     overflow: getComputedStyle(document.body).overflow,
                     desktop: typeof window.__QUORVEX_SHELL__ }""")
        self.assertEqual(styles["made"], "123px")          # run-time styles stay in force
        self.assertNotEqual(styles["markup"], "77px")      # the policy still applies
        self.assertEqual(styles["overflow"], "hidden")     # the shell page's own style
        self.assertEqual(styles["desktop"], "object")
        time.sleep(1)
        self.s.screenshot(os.path.join(ARTIFACTS, "client.png"))

    def test_pairing_link_redirects_without_history_entry(self):
        length = self.s.execute("return history.length")
        self.s.navigate(ORIGIN + "/index.html?from=scan#pair=eyJ0b2tlbiI6IngifQ")
        self.s.wait_for(f"return location.href.startsWith('{ORIGIN}/app/')", 10)
        # The client takes the code out of the address once it has read it, so the address the
        # redirect produced is read from the page's navigation entry.
        loaded = self.s.execute("return performance.getEntriesByType('navigation')[0].name")
        self.assertEqual(loaded, ORIGIN + "/app/#pair=eyJ0b2tlbiI6IngifQ")
        self.assertEqual(self.s.execute("return history.length"), length + 1)
        self.s.back()
        self.s.wait_for(f"return location.href === '{ORIGIN}/index.html'", 10)

    def test_invoke_channel_and_permissions(self):
        self.assertEqual(self.invoke("plugin:app|version"), {"ok": True, "value": "0.24.0"})
        self.assertEqual(self.invoke("plugin:notification|request_permission")["value"], "granted")
        self.assertFalse(self.invoke("minimize_to_tray")["ok"])
        self.assertIn("not found", self.invoke("minimize_to_tray")["error"])
        self.assertFalse(self.invoke("Get_App_Version")["ok"])
        refused = self.invoke("plugin:opener|open_url", {"url": "https://example.com"})
        self.assertEqual(refused["ok"], False)
        self.assertIn("not allowed", refused["error"])
        self.assertIn("not allowed", self.invoke("plugin:updater|check")["error"])
        # The handler lives in the shell's own script world: page scripts cannot reach it.
        self.assertIsNone(self.s.execute(
            "return window.webkit?.messageHandlers?.quorvex === undefined ? null : 'visible'"))
        # Events: a page emits, every listener hears it, an ended subscription hears nothing.
        heard = self.s.execute_async("""
            const done = arguments[0]; const got = [];
            const shell = window.__QUORVEX_SHELL__;
            shell.listen('test-event', (p) => got.push(p)).then(async (stop) => {
              await shell.invoke('plugin:event|emit', { event: 'test-event', payload: { n: 1, t: '"</script>' } });
              await new Promise((r) => setTimeout(r, 300));
              stop();
              await shell.invoke('plugin:event|emit', { event: 'test-event', payload: 2 });
              await new Promise((r) => setTimeout(r, 300));
              done(got);
            }, (e) => done(String(e)));""")
        self.assertEqual(heard, [{"n": 1, "t": '"</script>'}])

    def test_a_message_nested_too_deep_is_refused_and_the_next_one_answered(self):
        # The message text as the page's channel carries it, built as text: the page's own
        # JSON.stringify would give up on such a value before sending it.
        deep = self.s.execute_async("""
            const done = arguments[0];
            const levels = 100000;
            const text = '{"id":987654,"command":"get_app_version","args":{"deep":' +
              '{"deep":'.repeat(levels) + '1' + '}'.repeat(levels) + '}}';
            window.addEventListener('quorvex:shell-reply', (event) => {
              const reply = JSON.parse(event.detail);
              if (reply.id === 987654) done({ ok: reply.ok, error: reply.error });
            });
            window.dispatchEvent(new CustomEvent('quorvex:shell-invoke', { detail: text }));""")
        self.assertEqual(deep, {"ok": False, "error":
                                "command get_app_version: arguments nest more than 64 levels deep"})
        self.assertEqual(self.invoke("get_app_version")["value"]["version"], "0.24.0")

    def test_other_origins_and_sub_frames_get_nothing(self):
        before = len(self.remote.requests)
        # A script navigation and a sub-frame towards another origin are refused.
        self.s.execute(f"location.href = '{self.remote.url}/page.html'")
        time.sleep(1.5)
        self.assertEqual(self.s.url(), ORIGIN + "/index.html")
        self.s.execute(f"""const f = document.createElement('iframe'); f.src = '{self.remote.url}/frame.html';
                          document.body.appendChild(f);""")
        time.sleep(1.5)
        self.assertEqual(len(self.remote.requests), before)
        # A sub-frame of the application's own content has no channel either.
        frame = self.s.execute_async("""
            const done = arguments[0]; const f = document.createElement('iframe'); f.src = '/app/';
            f.onload = () => done({ shell: typeof f.contentWindow.__QUORVEX_SHELL__,
                                    handler: typeof f.contentWindow.webkit?.messageHandlers?.quorvex });
            document.body.appendChild(f);""")
        self.assertEqual(frame, {"shell": "undefined", "handler": "undefined"})

    def test_links_that_leave_open_in_the_system_browser(self):
        target = self.s.execute("""const a = document.querySelector('footer a[target=_blank]');
            a.click(); return a.href""")
        self.s.execute(f"window.open('{self.remote.url}/opened', '_blank', 'noopener,noreferrer')")
        opened = read_lines(self.opened, expect=2)
        self.assertEqual(sorted(opened), sorted([target, self.remote.url + "/opened"]))
        self.assertEqual(self.s.url(), ORIGIN + "/index.html")

    def test_edit_key_combinations_work_in_the_page(self):
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^QU0RVEX Terminal$"],
                                capture_output=True, text=True, timeout=10).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
        self.s.execute("""document.body.insertAdjacentHTML('afterbegin',
            '<textarea id="from"></textarea><textarea id="to"></textarea>');
            const from = document.getElementById('from'); from.value = 'copy me'; from.focus();""")
        keys = lambda *names: subprocess.run(["xdotool", "key", "--delay", "60", *names], timeout=10)
        keys("ctrl+a", "ctrl+c")
        self.s.execute("document.getElementById('to').focus()")
        keys("ctrl+v")
        self.s.wait_for("return document.getElementById('to').value === 'copy me'", 5)
        subprocess.run(["xdotool", "type", "--delay", "60", " typed"], timeout=10)
        self.s.wait_for("return document.getElementById('to').value === 'copy me typed'", 5)
        keys("ctrl+z")
        self.s.wait_for("return document.getElementById('to').value !== 'copy me typed'", 5)
        keys("ctrl+shift+z")
        self.s.wait_for("return document.getElementById('to').value === 'copy me typed'", 5)

    def test_focus_changes_are_sent_to_listeners(self):
        self.s.execute("""window.__focus = []; window.__QUORVEX_SHELL__.listen(
            'window-focus-changed', (v) => window.__focus.push(v))""")
        self.s.wait_for("return true")
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "other window"])
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^QU0RVEX Terminal$"],
                                    capture_output=True, text=True, timeout=10).stdout.split()[0]
            other_window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^xmessage$"],
                                          capture_output=True, text=True, timeout=10).stdout.split()[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", other_window], timeout=10)
            time.sleep(0.5)
            self.s.execute("window.__focus.length = 0")
            subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
            self.s.wait_for("return window.__focus.length >= 1", 5)
            subprocess.run(["xdotool", "windowfocus", "--sync", other_window], timeout=10)
            self.s.wait_for("return window.__focus.length >= 2", 5)
            self.assertEqual(self.s.execute("return window.__focus"), [True, False])
        finally:
            other.terminate()
            other.wait()


class Startup(unittest.TestCase):
    def test_without_a_session_bus_start_up_fails_with_101_every_time(self):
        # The tray needs the bus: start-up fails while the notification task it started first
        # may still be running. The process must end the same way, every time.
        env = {**os.environ, "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}
        statuses = []
        for _ in range(12):
            result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
            statuses.append(result.returncode)
            self.assertIn("Failed to setup app: create tray", result.stderr)
        self.assertEqual(statuses, [101] * 12)


    def test_without_a_display_start_up_fails_with_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 101)
        self.assertTrue(result.stderr.startswith("error: open display"), result.stderr)

    def test_ctrl_shift_q_quits_with_status_0_and_ctrl_q_is_left_to_the_page(self):
        app = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^QU0RVEX Terminal$"],
                                    capture_output=True, text=True, timeout=30).stdout.split()[0]
            time.sleep(3)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
            # Ctrl+Q is the shell's (XON, quoted insert): the application goes on.
            subprocess.run(["xdotool", "key", "ctrl+q"], timeout=10)
            with self.assertRaises(subprocess.TimeoutExpired):
                app.wait(timeout=2)
            subprocess.run(["xdotool", "key", "ctrl+shift+q"], timeout=10)
            self.assertEqual(app.wait(timeout=20), 0)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()


if __name__ == "__main__":
    arguments = argparse.ArgumentParser(description="The real application under Xvfb.")
    arguments.add_argument("--binary", default=BINARY, help="the quorvex-terminal executable")
    arguments.add_argument("--artifacts", default=ARTIFACTS, help="folder for screenshots")
    arguments.add_argument("--line-ends", choices=("lf", "crlf"), default=LINE_ENDS,
                           help="line ends of the pages packed into the binary")
    options, unittest_arguments = arguments.parse_known_args()
    if not options.binary:
        arguments.error("--binary is required (or QUORVEX_BINARY)")
    BINARY = os.path.abspath(options.binary)
    ARTIFACTS = options.artifacts
    LINE_ENDS = options.line_ends
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + unittest_arguments, verbosity=2)
