#!/usr/bin/python3
"""The pop-up menu and the keyboard on an X display (under xvfb-run): with the title bar's
File menu open over a Go file, typed letters, Down, Enter and a menu chord (Ctrl+/, which
comments the line) leave the file alone; Escape closes the menu and the next letter goes
into the file.

usage: popmenu_x_test.py KESTRAVA OUT_DIR
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, xdo  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()

# Window coordinates of the title bar's hamburger (after the 40-pixel logo slot) and of the
# first menu label after it.
HAMBURGER = (65, 16)
FIRST_LABEL = (102, 16)

ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-popmenu-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
with Program([program, ws, os.path.join(ws, "🚀.go")], snapshot=os.path.join(out_dir, "popmenu_snapshot.png")) as p:
    wid = p.window("^Kestrava — 工作区🚀$|^🚀.go — 工作区🚀$")
    p.wait_snapshot()
    p.focus(wid)

    def title():
        return xdo("getwindowname", str(wid)).strip()

    def edited_within(seconds):
        """Whether the title shows the file edited within that time."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if title().startswith("●"):
                return True
            time.sleep(0.1)
        return False

    deadline = time.time() + 30
    while title() != "🚀.go — 工作区🚀" and time.time() < deadline:
        time.sleep(0.1)
    check(title() == "🚀.go — 工作区🚀", f"the file is open: {title()!r}")
    p.click(wid, *HAMBURGER)
    time.sleep(0.3)
    opened = time.time()
    p.click(wid, *FIRST_LABEL)
    p.wait_snapshot(opened)
    time.sleep(0.3)
    p.type("zz")
    p.keys("Down", "Return", "ctrl+slash")
    check(not edited_within(1.5), f"keys under the open menu edited the file: {title()!r}")
    shown = os.path.join(out_dir, "popmenu_open.png")
    shutil.copyfile(p.wait_snapshot(opened), shown)
    p.keys("Escape")
    time.sleep(0.3)
    p.type("y")
    check(edited_within(5), f"the letter after Escape did not reach the file: {title()!r}")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
