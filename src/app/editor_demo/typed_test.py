#!/usr/bin/python3
"""Types into editor-demo on an X display and compares its window with a committed picture.

usage: typed_test.py DEMO SAMPLE GOLDEN OUT
Run under xvfb-run. With KESTRAVA_UPDATE_GOLDEN=1 the picture is written to GOLDEN instead.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
from ui_driver import check_golden  # noqa: E402

demo, sample, golden, out = sys.argv[1:5]


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def wait_for(path, written_after=0.0, limit=30):
    """Waits for a snapshot of the window written after the given time."""
    end = time.time() + limit
    while time.time() < end:
        if os.path.exists(path) and os.stat(path).st_mtime > written_after:
            return
        time.sleep(0.25)
    sys.exit(f"no snapshot in {path}")


if os.path.exists(out):
    os.remove(out)
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
proc = subprocess.Popen([demo, "--snapshot", out, sample], env=env)
try:
    wid = subprocess.check_output(
        ["xdotool", "search", "--sync", "--name", os.path.basename(sample)], timeout=30
    ).split()[0].decode()
    xdo("windowfocus", "--sync", wid)
    wait_for(out)
    # A line typed at the top, the caret moved down, a word selected.
    xdo("type", "--delay", "30", "// typed here")
    xdo("key", "--delay", "50", "Return", "Down", "End", "ctrl+shift+Left")
    # The caret blinks, so the picture never stops changing: take one written well after
    # the last key went out.
    sent = time.time()
    wait_for(out, written_after=sent + 1.0)
finally:
    proc.terminate()
    proc.wait(timeout=10)

problem = check_golden(out, golden)
if problem:
    sys.exit(f"{out} differs from {golden}: {problem}")
print("the typed window matches")
