"""quorvex-devhost for the desktop window's tests: a free loopback port, a state folder, a home and a
bash without start-up files of its own (or the shell and home a test names); its standard output
read line by line; stopped, frozen and started again on the same port and state folder as a host
that restarts."""
import os
import re
import signal
import subprocess
import threading
import time


class ReferenceHost:
    def __init__(self, devhost, scratch, shell=None, home=None):
        """`shell` and `home` default to a bash without start-up files and a fresh home, both in
        `scratch`."""
        self.devhost = devhost
        self.home = home or os.path.join(scratch, "home")
        self.state = os.path.join(scratch, "state")
        os.makedirs(self.home, exist_ok=home is not None)
        os.makedirs(self.state)
        self.shell = shell
        if self.shell is None:
            self.shell = os.path.join(scratch, "test-shell")
            with open(self.shell, "w") as script:
                script.write("#!/bin/sh\nexec /bin/bash --noprofile --norc -i\n")
            os.chmod(self.shell, 0o755)
        self.log = os.path.join(scratch, "devhost.log")
        self.env = {**os.environ, "HOME": self.home, "PS1": "$ ", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.process = None
        self.port = 0
        self.start()
        self.pairing_line = self.wait_for(r"^PAIRING_JSON: .*").group(0)

    def start(self):
        """Starts the host: on a free port the first time, on the same port after `halt`."""
        with open(self.log, "a") as log:
            self.process = subprocess.Popen(
                [self.devhost, "--port", str(self.port), "--state-dir", self.state, "--shell", self.shell],
                stdout=subprocess.PIPE, stderr=log, text=True, env=self.env)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, args=(self.process,), daemon=True).start()
        self.origin = self.wait_for(r"^Listening on (http://127\.0\.0\.1:(\d+))/").group(1)
        self.port = int(self.origin.rsplit(":", 1)[1])

    def _read(self, process):
        for line in process.stdout:
            with self.changed:
                if process is self.process:
                    self.lines.append(line.rstrip("\n"))
                    self.changed.notify_all()
        process.stdout.close()

    def wait_for(self, pattern, timeout=20):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    found = re.search(pattern, line)
                    if found:
                        return found
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError(f"quorvex-devhost printed no line like {pattern!r}: {self.lines}")
                self.changed.wait(left)

    def signal(self, number):
        self.process.send_signal(number)

    def home_file(self, name):
        path = os.path.join(self.home, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as handle:
            return handle.read()

    def halt(self):
        """Ends the host (SIGTERM, after a SIGCONT for a frozen one); its port and state stay."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def log_text(self):
        with open(self.log) as log:
            return log.read()
