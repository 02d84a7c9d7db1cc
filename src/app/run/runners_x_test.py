#!/usr/bin/python3
"""The run configurations and Run on an X display (under xvfb-run): on a copy of the go
fixture, the dialog is opened from the Run menu, arguments are typed and saved (golden image
of the dialog before Save), the run page is opened from the rail and its Run button clicked;
the output panel shows the program's lines with the saved arguments and the summary (golden
image), and the configurations file holds the arguments.

usage: runners_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import glob
import json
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

# Window coordinates (1320 x 860): the menu button, the Run menu, its "运行配置…" entry, the
# dialog's arguments field and Save button, the rail's run page button and the page bar's Run.
MENU = (64, 15)
RUN_MENU = (195, 15)
CONFIGS = (217, 65)
ARGS_FIELD = (710, 379)
SAVE = (868, 637)
RUN_PAGE = (28, 691)
RUN = (1145, 670)

top = tempfile.mkdtemp(prefix="kestrava-runners-")
ws = os.path.join(top, "work")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "task", "testdata", "gomod"), ws)
os.remove(os.path.join(ws, "typeerr.go.txt"))
for sub in ("gopath", "home"):
    os.makedirs(os.path.join(top, sub))
goenv = {"GOPATH": os.path.join(top, "gopath"), "HOME": os.path.join(top, "home"), "GOPROXY": "off", "GOFLAGS": "",
         "GOCACHE": os.path.join(out_dir, "..", "..", "gocache")}


def settled(p, name, after):
    """The snapshot written after the given time, once the painting rests, kept as name."""
    time.sleep(0.8)
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(after), kept)
    return kept


def summary_shown(p):
    """Whether a line in the success colour (the run's summary) is painted in the panel."""
    shot = Image.open(p.screenshot(os.path.join(out_dir, "runners_poll.png"))).convert("RGB")
    return any(g > 150 and r < 140 and b < 160 for r, g, b in shot.crop((60, 690, 700, 820)).getdata())


def golden(picture, name):
    wrong = check_golden(picture, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")


with Program([program, ws], snapshot=os.path.join(out_dir, "runners_start.png"), env=goenv) as p:
    wid = p.window("^Kestrava — work$")
    p.wait_snapshot()
    p.click(wid, *MENU)
    time.sleep(0.3)
    p.click(wid, *RUN_MENU)
    time.sleep(0.3)
    p.click(wid, *CONFIGS)
    time.sleep(0.5)
    p.click(wid, *ARGS_FIELD)
    p.type('-v "integration e2e"')
    start = time.time()
    golden(settled(p, "run_configs_dialog.png", start), "run_configs_dialog.png")
    p.click(wid, *SAVE)
    time.sleep(0.5)
    p.click(wid, *RUN_PAGE)
    time.sleep(0.5)
    p.click(wid, *RUN)
    deadline = time.time() + 90
    while not summary_shown(p) and time.time() < deadline:
        time.sleep(0.5)
    check(summary_shown(p), "the run's summary line is shown")
    start = time.time()
    p.keys("shift")  # a frame after the last line arrived
    golden(settled(p, "runners_run.png", start), "runners_run.png")
    args = []
    for path in glob.glob(os.path.join(p.home, "config", "**", "run-*.json"), recursive=True):
        with open(path, encoding="utf-8") as f:
            args = [c.get("args") for c in json.load(f)["configs"]]
    check(args == ['-v "integration e2e"'], f"the saved configurations' arguments are {args!r}")
shutil.rmtree(top, ignore_errors=True)
check.done()
