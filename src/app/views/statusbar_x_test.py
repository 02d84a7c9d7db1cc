#!/usr/bin/python3
"""The bottom card and the rail on an X display (under xvfb-run): a GB18030 file with CR LF
endings open with the caret after its first «é», the bottom panel opened from the rail's
run button, the panel splitter dragged up by 120 and the test button dragged above the
problems button. The window is compared with its golden image; the session then holds the
new page order, and a second start shows the rail in that order.

usage: statusbar_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image, ImageChops  # noqa: E402
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates (1320 x 860): the five page buttons at the rail's foot, 35 apart
# (run, problems, test, coverage, terminal), and the panel splitter over a 168-high panel.
RAIL_X = 28
BUTTON_Y = [692, 727, 762, 797, 832]
SPLITTER = (700, 656)
AWAY = (150, 300)  # the empty sidebar


def drag(p, wid, start, end, steps=6):
    """Presses at start, moves to end in steps (a frame's time apart) and releases."""
    x0, y0 = start
    x1, y1 = end
    xdo("mousemove", "--sync", "--window", str(wid), str(x0), str(y0))
    xdo("mousedown", "1")
    for i in range(1, steps + 1):
        x, y = x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps
        xdo("mousemove", "--sync", "--window", str(wid), str(x), str(y))
        time.sleep(0.05)
    time.sleep(0.2)
    xdo("mouseup", "1")
    time.sleep(0.4)


def settled(p, after):
    """The snapshot written after the given time, once the painting has come to rest."""
    time.sleep(0.8)
    return p.wait_snapshot(after)


def button(picture, slot):
    """The picture of the rail button at a slot."""
    y = BUTTON_Y[slot]
    return Image.open(picture).convert("RGB").crop((RAIL_X - 15, y - 15, RAIL_X + 15, y + 15))


# A copy of the test workspace, with the GB18030 file made from UTF-8 text by iconv.
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-statusbar-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
doc = os.path.join(ws, "中文.txt")
with open(doc, "wb") as f:
    f.write(subprocess.run(["iconv", "-f", "UTF-8", "-t", "GB18030"], check=True, capture_output=True,
                           input="é 中文 GB18030\r\n第二行\r\n".encode()).stdout)

home = tempfile.mkdtemp(prefix="kestrava-ui-")
first = os.path.join(out_dir, "statusbar_panel.png")
with Program([program, ws, doc], snapshot=os.path.join(out_dir, "statusbar_start.png"), home=home) as p:
    wid = p.window("^中文.txt — 工作区🚀$")
    p.wait_snapshot()
    p.focus(wid)
    p.keys("Right")  # after «é»
    p.click(wid, RAIL_X, BUTTON_Y[0])
    time.sleep(0.5)
    drag(p, wid, SPLITTER, (SPLITTER[0], SPLITTER[1] - 120))
    drag(p, wid, (RAIL_X, BUTTON_Y[2]), (RAIL_X, BUTTON_Y[1] - 5))
    start = time.time()
    xdo("mousemove", "--sync", "--window", str(wid), *map(str, AWAY))  # no hover, no tooltip
    shutil.copyfile(settled(p, start), first)
    wrong = check_golden(first, os.path.join(testdata, "statusbar_panel.png"))
    check(wrong is None, f"statusbar_panel.png: {wrong}")

    sessions = glob.glob(os.path.join(home, "config", "kestrava", "session-*.json"))
    check(len(sessions) == 1, f"one session file: {sessions}")
    if sessions:
        with open(sessions[0], encoding="utf-8") as f:
            s = json.load(f)
        check(s.get("panelOrder") == [0, 5, 2, 4, 1, 6, 3], f"panelOrder {s.get('panelOrder')}")
        check(s.get("panelH") == 288, f"panelH {s.get('panelH')}")
    p.close(wid)
    check(p.wait(limit=30) == 0, "the first start ends when asked to close")

# The same configuration: the rail comes back in the saved order (the panel starts closed,
# so only the run button looks different).
with Program([program, ws], snapshot=os.path.join(out_dir, "statusbar_restart.png"), home=home) as p:
    p.window("工作区🚀")
    again = settled(p, 0)
    for slot in range(1, 5):
        same = ImageChops.difference(button(first, slot), button(again, slot)).getbbox() is None
        check(same, f"the rail button at slot {slot} after the restart")
    moved = ImageChops.difference(button(again, 1), button(again, 2)).getbbox() is not None
    check(moved, "the test and problems buttons differ")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
shutil.rmtree(home, ignore_errors=True)
check.done()
