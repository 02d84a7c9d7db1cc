#!/usr/bin/python3
"""The unsaved-changes question on a real X display (under xvfb-run): a close request with
a modified file shows the warning box; Escape keeps the window and the edit; a second close
and Return (save all, the default) writes the file and ends the program with status 0.

usage: guard_x_test.py KESTRAVA OUT_DIR
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, xdo  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
project = os.path.join(tempfile.mkdtemp(prefix="kestrava-guard-"), "proj")
os.makedirs(project)
main_go = os.path.join(project, "main.go")
original = "package main\n\nfunc main() {}\n"
with open(main_go, "w") as f:
    f.write(original)


def question(p):
    """Waits for the warning box and gives it the keyboard (the keyboard follows the
    pointer without a window manager)."""
    box = p.window("未保存的更改")
    xdo("mousemove", "--sync", "--window", str(box), "20", "20")
    p.focus(box)
    time.sleep(0.3)
    return box


with Program([program, main_go], snapshot=os.path.join(out_dir, "guard.png")) as p:
    wid = p.window("^main.go — proj$")
    p.wait_snapshot()
    xdo("mousemove", "--sync", "--window", str(wid), "400", "300")
    p.focus(wid)
    p.type("// typed\n")
    p.window("^● main.go — proj")
    p.close(wid)
    question(p)
    p.screenshot(os.path.join(out_dir, "unsaved_question.png"))
    p.keys("Escape")
    time.sleep(0.5)
    check(p.proc.poll() is None, "Escape keeps the window open")
    with open(main_go) as f:
        check(f.read() == original, "Escape writes nothing")
    p.close(wid)
    question(p)
    p.keys("Return")
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after save all")
    with open(main_go) as f:
        written = f.read()
        check("// typed" in written and written != original, f"save all wrote the file: {written!r}")
check.done()
