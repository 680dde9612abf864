"""The Debian package as a user installs it.

scripts/package packs this build tree; the package must pass lintian without errors, its desktop
entry desktop-file-validate and its AppStream metadata appstreamcli; unpacked into a scratch root
with dpkg -x, its own copy of the program answers --version and --help and starts, under Xvfb and
a private D-Bus session, to the landing page.

Run through run-under-display (ctest does):
  test_package.py --top TOP_DIR --build BUILD_DIR --version VERSION --artifacts DIR
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
from webdriver import Session  # noqa: E402

_arguments = argparse.ArgumentParser(description="The Debian package.")
_arguments.add_argument("--top", required=True, help="the repository's top folder")
_arguments.add_argument("--build", required=True, help="the build tree to pack")
_arguments.add_argument("--version", required=True, help="the version the package must carry")
_arguments.add_argument("--artifacts", required=True, help="where screenshots go")
_options, UNITTEST_ARGUMENTS = _arguments.parse_known_args()
TOP, BUILD, ARTIFACTS = (os.path.abspath(path) for path in (
    _options.top, _options.build, _options.artifacts))
VERSION = _options.version
APP_ID = "com.marlet.quorvexterminal"
ORIGIN = "quorvex-app://app"
# The module the application's web process loads.
MODULE = "/usr/lib/quorvex-terminal/web-extensions/quorvex-web-process.so"


def process_maps():
    """The memory maps of every process that can be read."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/maps") as handle:
                yield handle.read()
        except OSError:
            continue


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True, timeout=600)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="package-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        out = os.path.join(cls.scratch, "out")
        started = time.monotonic()
        packed = subprocess.run([os.path.join(TOP, "scripts", "package"), "--no-build", out],
                                capture_output=True, text=True, timeout=600,
                                env={**os.environ, "QUORVEX_BUILD_DIR": BUILD})
        cls.pack_seconds = time.monotonic() - started
        if packed.returncode != 0:
            raise AssertionError(f"scripts/package failed:\n{packed.stdout}\n{packed.stderr}")
        cls.debs = glob.glob(os.path.join(out, "*.deb"))
        cls.root = os.path.join(cls.scratch, "root")
        if len(cls.debs) == 1:
            run("dpkg", "-x", cls.debs[0], cls.root)
        sys.stderr.write(f"packed in {cls.pack_seconds:.1f} s\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def deb(self):
        self.assertEqual(len(self.debs), 1, self.debs)
        return self.debs[0]

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb(), name).stdout.strip()

    def test_name_version_and_dependencies(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb()), f"quorvex-terminal_{VERSION}_{arch}.deb")
        self.assertEqual(self.field("Package"), "quorvex-terminal")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), arch)
        # Found by dpkg-shlibdeps from the executable's own libraries, with versions.
        depends = self.field("Depends")
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libsecret-1-0", "libkeybinder-3.0-0",
                        "libbrotli1", "libc6"):
            self.assertRegex(depends, rf"(^|, ){library} \(>= [^)]+\)", depends)
        # Colour emoji for the agent icons: wanted, not required (text stand-ins otherwise).
        self.assertEqual(self.field("Recommends"), "fonts-noto-color-emoji")

    def test_contents(self):
        listing = run("dpkg-deb", "--contents", self.deb()).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        modes = {line.split()[-1].lstrip("."): line.split()[0] for line in listing.splitlines()}
        owners = {line.split()[1] for line in listing.splitlines()}
        for path in ("/usr/bin/quorvex-terminal",
                     f"/usr/share/applications/{APP_ID}.desktop",
                     f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                     f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
                     f"/usr/share/icons/hicolor/48x48/apps/{APP_ID}.png",
                     "/usr/share/doc/quorvex-terminal/copyright",
                     "/usr/share/man/man1/quorvex-terminal.1.gz",
                     "/usr/share/doc/quorvex-terminal/changelog.gz",
                     MODULE):
            self.assertIn(path, files)
        self.assertEqual(modes["/usr/bin/quorvex-terminal"], "-rwxr-xr-x")
        self.assertEqual(owners, {"root/root"})
        # Stripped: no debugging sections ship.
        sections = run("readelf", "-S", os.path.join(self.root, "usr/bin/quorvex-terminal")).stdout
        self.assertNotIn(".debug_info", sections)

    def test_icons_are_the_size_their_folder_names(self):
        for png in glob.glob(os.path.join(self.root, "usr/share/icons/hicolor/*/apps/*.png")):
            size = os.path.basename(os.path.dirname(os.path.dirname(png)))
            identified = run("identify", "-format", "%wx%h", png).stdout
            self.assertEqual(identified, size, png)

    def test_lintian_reports_no_errors(self):
        checked = run("lintian", "--fail-on", "error", "--tag-display-limit", "0", self.deb(),
                      check=False)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_desktop_entry_validates_and_handles_the_link_scheme(self):
        entry = os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop")
        checked = run("desktop-file-validate", entry, check=False)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""), checked.stderr)
        with open(entry) as handle:
            lines = handle.read().splitlines()
        self.assertIn("Exec=quorvex-terminal %u", lines)
        self.assertIn("MimeType=x-scheme-handler/quorvex;", lines)
        self.assertIn(f"Icon={APP_ID}", lines)

    def test_appstream_metadata_validates(self):
        metainfo = os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo, check=False)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(metainfo) as handle:
            text = handle.read()
        self.assertIn(f'<release version="{VERSION}"', text)
        self.assertIn(f"<launchable type=\"desktop-id\">{APP_ID}.desktop</launchable>", text)

    def test_unpacked_copy_answers_version_and_help_without_a_display(self):
        binary = os.path.join(self.root, "usr/bin/quorvex-terminal")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        version = subprocess.run([binary, "--version"], capture_output=True, text=True, env=env,
                                 timeout=30)
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, f"QU0RVEX Terminal {VERSION}\n", ""))
        helped = subprocess.run([binary, "--help"], capture_output=True, text=True, env=env,
                                timeout=30)
        self.assertEqual(helped.returncode, 0, helped.stderr)
        self.assertTrue(helped.stdout.startswith(f"Usage: {binary} [OPTION...] [LINK...]"))

    def test_unpacked_copy_starts_to_the_landing_page(self):
        session = Session(os.path.join(self.root, "usr/bin/quorvex-terminal"))
        try:
            session.wait_for("return document.readyState === 'complete'", 30)
            self.assertEqual(session.url(), ORIGIN + "/index.html")
            session.wait_for("return !!document.querySelector('[data-app-entry]')")
            os.makedirs(ARTIFACTS, exist_ok=True)
            session.screenshot(os.path.join(ARTIFACTS, "package-landing.png"))
            # Its web process has loaded the package's module (the idle memory collection).
            module = os.path.join(self.root, MODULE.lstrip("/"))
            self.assertTrue(any(module in maps for maps in process_maps()),
                            f"no process maps {module}")
            # Taskbars group the window with its launcher by the entry's StartupWMClass, which
            # must be the window's WM_CLASS (its class, and its instance name alike).
            entry = os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop")
            with open(entry) as handle:
                wm_class = [line.split("=", 1)[1] for line in handle.read().splitlines()
                            if line.startswith("StartupWMClass=")]
            self.assertEqual(wm_class, [APP_ID])
            window = run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                         "^QU0RVEX Terminal$").stdout.split()[0]
            shown = run("xprop", "-id", window, "WM_CLASS").stdout.strip()
            self.assertEqual(shown, f'WM_CLASS(STRING) = "{APP_ID}", "{APP_ID}"')
        finally:
            session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0], *UNITTEST_ARGUMENTS])
