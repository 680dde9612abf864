#!/usr/bin/python3
"""Holds a key combination on the X display, as another program with a global shortcut does.

  grab_key.py COMBINATION      e.g. super+shift+t, alt+shift+F9

Grabs the combination on the root window (also with Caps Lock and Num Lock on, as desktop
shortcut daemons do), prints "ready" once the X server has accepted every grab, and holds it
until terminated. Exits with status 1 when the server refuses a grab (another client holds it).
"""
import ctypes
import signal
import sys

MASKS = {"shift": 1, "ctrl": 4, "control": 4, "alt": 8, "super": 64}
LOCKS = (0, 2, 16, 18)  # none, Caps Lock, Num Lock, both

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                          ctypes.c_int, ctypes.c_int, ctypes.c_int]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

refused = []
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@ERROR_HANDLER
def on_error(_display, _event):
    refused.append(True)
    return 0


def main():
    *modifiers, key = sys.argv[1].split("+")
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("grab_key: no X display")
    xlib.XSetErrorHandler(on_error)
    name = key.lower() if len(key) == 1 else key
    keycode = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(name.encode()))
    if keycode == 0:
        sys.exit(f"grab_key: no key {key}")
    mask = sum(MASKS[m.lower()] for m in modifiers)
    root = xlib.XDefaultRootWindow(display)
    for lock in LOCKS:
        xlib.XGrabKey(display, keycode, mask | lock, root, 1, 1, 1)  # GrabModeAsync for both
    xlib.XSync(display, 0)
    if refused:
        sys.exit(1)
    print("ready", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


main()
