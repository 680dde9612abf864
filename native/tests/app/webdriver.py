"""A small W3C WebDriver client over the standard library, for WebKitWebDriver."""

import base64
import json
import socket
import subprocess
import time
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Session:
    """One WebDriver session driving the application started with --automation."""

    def __init__(self, binary, args=(), timeout=60, env=None):
        """`env` is the environment of the driver and so of the application it starts."""
        self.port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.monotonic() + 20
        while True:
            try:
                self._request("GET", "/status")
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline:
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.1)
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation", *args]},
            "timeouts": {"script": 20000, "pageLoad": 30000},
        }}}
        answer = self._request("POST", "/session", capabilities, timeout=timeout)
        self.id = answer["sessionId"]

    def _request(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            detail = json.loads(error.read() or b"{}").get("value", {})
            raise WebDriverError(f"{detail.get('error')}: {detail.get('message')}") from None

    def command(self, method, path, body=None, timeout=30):
        return self._request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def url(self):
        return self.command("GET", "/url")

    def back(self):
        self.command("POST", "/back", {})

    def screenshot(self, path):
        png = base64.b64decode(self.command("GET", "/screenshot"))
        with open(path, "wb") as out:
            out.write(png)

    def find(self, selector, using="css selector", timeout=20):
        """The first element `selector` finds, once there is one."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.command("POST", "/elements", {"using": using, "value": selector})
            if found:
                return list(found[0].values())[0]
            if time.monotonic() > deadline:
                raise AssertionError(f"no element {selector}")
            time.sleep(0.1)

    def wait_for(self, script, timeout=15, *args):
        """Runs `script` until it returns a truthy value; returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.execute(script, *args)
            except WebDriverError as error:
                # A navigation that unloads the page under a running script (the one being
                # waited for, often) ends that script; the next round runs on the new page.
                if "unload" not in str(error) or time.monotonic() > deadline:
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError(f"timed out waiting for: {script}")
            time.sleep(0.1)

    def close(self):
        try:
            self.command("DELETE", "", timeout=15)
        except (OSError, WebDriverError):
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
