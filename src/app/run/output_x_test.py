#!/usr/bin/python3
"""The output panel on an X display (under xvfb-run): panel-demo on a copy of the Go fixture
module with a type error starts `go build ./...` in the panel; once the summary line is
there, a click on the error line opens q/q.go with the caret on line 3. The window is
compared with its golden image (the echo's time of day and the duration masked).

usage: output_x_test.py PANEL_DEMO GOLDEN_DIR OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, golden_dir, out_dir = sys.argv[1:4]
if shutil.which("go") is None:
    print("SKIP: no go on PATH (scripts/setup installs it)")
    sys.exit(0)
check = Checks()

# Window coordinates (1320 x 860): the panel's rows are 18 high below its page bar; the
# third row is the compiler's line.
ERROR_ROW = (300, 727)

here = os.path.dirname(os.path.abspath(__file__))
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-output-"), "ws")
shutil.copytree(os.path.join(here, "..", "..", "task", "testdata", "gomod"), ws)
os.makedirs(os.path.join(ws, "q"))
shutil.copyfile(os.path.join(ws, "typeerr.go.txt"), os.path.join(ws, "q", "q.go"))
env = {"GOCACHE": os.path.abspath(os.path.join(out_dir, "..", "..", "gocache")), "GOFLAGS": "",
       "GOPROXY": "off"}


def settled(p, after, quiet=1.5, limit=30):
    """The snapshot once no new one was written for `quiet` seconds, written after `after`."""
    path = p.wait_snapshot(after, limit)
    end = time.time() + limit
    while time.time() < end and time.time() - os.stat(path).st_mtime < quiet:
        time.sleep(0.2)
    return path


snapshot = os.path.join(out_dir, "output_panel_snapshot.png")
with Program([program, ws, "--start", "go", "build", "./..."], snapshot=snapshot, env=env) as p:
    wid = p.window("^Kestrava — ws$")
    start = time.time()
    settled(p, 0)
    # The summary line is painted once go, started with the workbench, has ended.
    settled(p, p.wait_child_ended("go", shows=0))
    before = time.time()
    p.click(wid, *ERROR_ROW)
    try:
        p.window("^q.go — ws$")
        check(True, "the editor shows q/q.go")
    except Exception as e:  # noqa: BLE001
        check(False, f"no window titled q.go — ws: {e}")
    picture = settled(p, before)
    out = os.path.join(out_dir, "output_panel_build.png")
    shutil.copyfile(picture, out)
    why = check_golden(out, os.path.join(golden_dir, "output_panel_build.png"))
    check(why is None, f"output_panel_build.png against its golden: {why}")
check.done()
