#!/usr/bin/python3
"""The workbench started on an X display (under xvfb-run): its window's name, size and
minimum size hint, its picture, and a window manager's close request ending it with 0.

usage: startup_x_test.py KESTRAVA OUT_DIR
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, blank  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
snapshot = os.path.join(out_dir, "startup.png")
with Program([program], snapshot=snapshot) as p:
    wid = p.window("^Kestrava$")
    check(p.geometry(wid) == (1320, 860), f"window size {p.geometry(wid)}")
    hints = subprocess.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"], capture_output=True,
                           text=True, timeout=10).stdout
    check("program specified minimum size: 720 by 480" in hints, f"size hints: {hints!r}")
    picture = p.wait_snapshot()
    check(not blank(picture), "the picture is not blank")
    p.close(wid)
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after a close request")
check.done()
