"""The desktop window as its tests drive it: paired with a reference host through WebDriver, read
back from the terminal's rows, and typed into with real X key events."""
import subprocess

ORIGIN = "quorvex-app://app"
CONNECT = "//*[@role='button'][normalize-space(.)='Conectar']"
# WebDriver's Enter key, typed into an element.
ENTER = "\ue007"
# The terminal's text as drawn: the DOM renderer's rows (no hardware WebGL under Xvfb).
TERMINAL_ROWS = """
  const rows = document.querySelector('.xterm-rows');
  return rows ? [...rows.children].map((row) => row.textContent) : [];
"""
TERMINAL_TEXT = """
  const rows = document.querySelector('.xterm-rows');
  return rows ? [...rows.children].map((row) => row.textContent).join('\\n') : null;
"""


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=60)


def pair(session, pairing_line):
    """From the landing page to a terminal: the host's PAIRING_JSON line into the pairing screen,
    then "Conectar"."""
    session.wait_for("return document.readyState === 'complete'", 30)
    session.command("POST", f"/element/{session.find('[data-app-entry]')}/click", {})
    session.wait_for(f"return location.href === '{ORIGIN}/app/'", 15)
    session.command("POST", f"/element/{session.find('textarea')}/value", {"text": pairing_line})
    connect = session.find(CONNECT, "xpath")
    # The pairing screen scrolls inside the page at 420x800: scroll to the button first.
    session.execute("arguments[0].scrollIntoView({block: 'center'})",
                    {"element-6066-11e4-a52e-4f735466cecf": connect})
    session.command("POST", f"/element/{connect}/click", {})
    session.wait_for("return !!document.querySelector('.xterm-helper-textarea')", 40)


def focus_terminal(session):
    """The window gets the X input focus (there is no window manager under Xvfb), the page's focus
    goes to the terminal, and from here on only X key events type."""
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^QU0RVEX Terminal$"],
                            capture_output=True, text=True, timeout=20).stdout.split()[0]
    xdotool("windowfocus", "--sync", window)
    session.execute("document.querySelector('.xterm-helper-textarea').focus()")
    session.wait_for("return document.activeElement === document.querySelector('.xterm-helper-textarea')", 5)
