#!/usr/bin/python3
"""Quick open on an X display (under xvfb-run): Ctrl+P over the test workspace, a Chinese
query, the palette against its golden image, and Enter opening the file it found.

usage: palette_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# A copy, so that nothing the workbench writes lands in the source tree.
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-palette-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
with Program([program, ws], snapshot=os.path.join(out_dir, "palette_snapshot.png")) as p:
    wid = p.window("^Kestrava — 工作区🚀$")
    p.wait_snapshot()
    p.focus(wid)
    opened = time.time()
    p.keys("ctrl+p")
    p.wait_snapshot(opened)  # the palette is painted and its field has the keyboard
    time.sleep(0.3)
    p.type("说明", delay=150)  # each character needs a keysym mapped for it
    typed = time.time()
    time.sleep(0.5)  # lets the last frame's picture settle
    kept = os.path.join(out_dir, "palette_quick.png")
    shutil.copyfile(p.wait_snapshot(typed), kept)
    wrong = check_golden(kept, os.path.join(testdata, "palette_quick.png"))
    check(wrong is None, f"palette_quick.png: {wrong}")
    p.keys("Return")
    deadline = time.time() + 30
    title = ""
    while time.time() < deadline:
        title = xdo("getwindowname", str(wid)).strip()
        if title.startswith("说明.md"):
            break
        time.sleep(0.1)
    check(title == "说明.md — 工作区🚀", f"the title after Enter: {title!r}")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
