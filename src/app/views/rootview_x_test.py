#!/usr/bin/python3
"""The workbench's window on an X display (under xvfb-run): the welcome view in Chinese,
the workspace layout on the test workspace with the in-window menu opened from the title
bar, and the caption buttons asking for a maximised window and closing it.

usage: rootview_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image  # noqa: E402
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates of the title bar's parts (1320 wide): the hamburger after the 40-pixel
# logo slot, the third menu label, and the caption buttons at the right end.
HAMBURGER = (65, 16)
THIRD_LABEL = (195, 16)
MAXIMIZE = (1320 - 46 - 23, 16)
CLOSE = (1320 - 23, 16)


def picture(p, name, after=0.0):
    """The snapshot written after the given time, kept in the build folder and compared
    with its golden image."""
    time.sleep(0.5)  # lets the last frame's picture settle
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(after), kept)
    wrong = check_golden(kept, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")


with Program([program], snapshot=os.path.join(out_dir, "rootview_start.png")) as p:
    p.window("^Kestrava$")
    picture(p, "rootview_welcome.png")

# A copy, so that nothing the workbench writes lands in the source tree.
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-rootview-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
with Program([program, ws], snapshot=os.path.join(out_dir, "rootview_ws.png")) as p:
    wid = p.window("^Kestrava — 工作区🚀$")
    p.wait_snapshot()
    start = time.time()
    p.click(wid, *HAMBURGER)
    time.sleep(0.5)
    bars = Image.open(p.wait_snapshot(start)).convert("RGB").crop((59, 10, 72, 23)).getdata()
    check((0x61, 0xAF, 0xEF) in bars, "the open menu bar's hamburger is in the accent colour")
    start = time.time()
    p.click(wid, *THIRD_LABEL)
    picture(p, "rootview_menu.png", start)
    p.click(wid, 900, 600)  # a press outside the open menu closes it
    time.sleep(0.3)

    p.click(wid, *MAXIMIZE)
    deadline = time.time() + 30
    wanted = (wid, 1, ["_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT"])
    while wanted not in p.state_requests() and time.time() < deadline:
        time.sleep(0.1)
    check(wanted in p.state_requests(), f"no request to maximise: {p.state_requests()}")
    p.click(wid, *CLOSE)
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after the close button")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
