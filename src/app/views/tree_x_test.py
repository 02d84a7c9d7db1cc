#!/usr/bin/python3
"""The project tree and the editor's context menu on an X display (under xvfb-run): on the
test workspace with «🚀.go» open, a click opens «文档», Ctrl-clicks select «说明.md» and
«🚀.go», a right click in the editor opens its menu; the window is compared with its golden
image, and Copy Relative Path puts «🚀.go» on the X clipboard.

usage: tree_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates of the tree's rows (the sidebar's rows are 16 high from y 88): the
# folder first, then, once it is open, its file, go.mod and «🚀.go».
FOLDER = (100, 96)
NOTES = (120, 112)
ROCKET = (104, 144)
EDITOR = (700, 200)
# Copy Relative Path: the menu opens with its corner at the pointer.
COPY_REL = (EDITOR[0] + 75, EDITOR[1] + 495)


def ctrl_click(wid, x, y):
    xdo("mousemove", "--sync", "--window", str(wid), str(x), str(y))
    xdo("keydown", "ctrl", "click", "1", "keyup", "ctrl")


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", "replace")


# A copy, so that nothing the workbench writes lands in the source tree.
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-tree-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
with Program([program, ws, os.path.join(ws, "🚀.go")], snapshot=os.path.join(out_dir, "tree_start.png")) as p:
    wid = p.window("^🚀.go — 工作区🚀$")
    p.wait_snapshot()
    p.click(wid, *FOLDER)
    time.sleep(0.4)
    ctrl_click(wid, *NOTES)
    time.sleep(0.2)
    ctrl_click(wid, *ROCKET)
    time.sleep(0.2)
    start = time.time()
    p.click(wid, *EDITOR, button=3)
    time.sleep(0.6)  # the chevron has turned and the painting has settled
    kept = os.path.join(out_dir, "tree_menu.png")
    shutil.copyfile(p.wait_snapshot(start), kept)
    wrong = check_golden(kept, os.path.join(testdata, "tree_menu.png"))
    check(wrong is None, f"tree_menu.png: {wrong}")
    p.click(wid, *COPY_REL)
    deadline = time.time() + 30
    while clipboard() != "🚀.go" and time.time() < deadline:
        time.sleep(0.2)
    check(clipboard() == "🚀.go", f"the clipboard holds {clipboard()!r}")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
