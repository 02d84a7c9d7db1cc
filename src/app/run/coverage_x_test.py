#!/usr/bin/python3
"""The coverage page on an X display (under xvfb-run): panel-demo on a copy of the Go fixture
module with main.go open shows the bottom panel on the coverage page; a click on "统计覆盖率"
runs go test -coverprofile, whose failing test gives the failure row, then the per-file rows
and the status bar's "覆盖 0%" for main.go. The window is compared with its golden image.

usage: coverage_x_test.py PANEL_DEMO GOLDEN_DIR OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image  # noqa: E402
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, golden_dir, out_dir = sys.argv[1:4]
if shutil.which("go") is None:
    print("SKIP: no go on PATH (scripts/setup installs it)")
    sys.exit(0)
check = Checks()

# Window coordinates (1320 x 860): the page header's run button at the right end, with the
# panel 168 high before the run (the run raises it to 280).
RUN = (1241, 698)
# Where the first file row's percentage ends up once the run is over.
FIRST_ROW = ((62, 82), (640, 652))

here = os.path.dirname(os.path.abspath(__file__))
scratch = tempfile.mkdtemp(prefix="kestrava-cover-x-")
ws = os.path.join(scratch, "ws")
shutil.copytree(os.path.join(here, "..", "..", "task", "testdata", "gomod"), ws)
for d in ("gopath", "home", "tmp"):
    os.makedirs(os.path.join(scratch, d))
tmp = os.path.join(scratch, "tmp")
env = {"GOCACHE": os.path.abspath(os.path.join(out_dir, "..", "..", "gocache")), "GOFLAGS": "-count=1",
       "GOPROXY": "off", "GOPATH": os.path.join(scratch, "gopath"), "HOME": os.path.join(scratch, "home"),
       "TMPDIR": tmp}


def rows_shown(picture):
    """Whether the first file row's percentage is painted (the danger colour's red)."""
    try:
        img = Image.open(picture).convert("RGB")
    except OSError:  # caught while being written
        return False
    return any(r > 180 and g < 130 and b < 130 for r, g, b in
               (img.getpixel((x, y)) for x in range(*FIRST_ROW[0]) for y in range(*FIRST_ROW[1])))


snapshot = os.path.join(out_dir, "coverage_snapshot.png")
try:
    with Program([program, "--page", "6", ws, os.path.join(ws, "main.go")], snapshot=snapshot, env=env) as p:
        wid = p.window("^main.go — ws$")
        # The editor's caret blinks, so the snapshot is written again and again: wait for
        # what is painted, not for a quiet spell.
        p.wait_snapshot(0, 60)
        time.sleep(1)
        p.click(wid, *RUN)
        # The run's end repaints the page with the rows; go needs a few seconds at most.
        end = time.time() + 60
        while time.time() < end and not rows_shown(snapshot):
            time.sleep(0.2)
        time.sleep(1)
        picture = os.path.join(out_dir, "coverage_page.png")
        shutil.copyfile(snapshot, picture)
        check(not [n for n in os.listdir(tmp) if n.startswith("kestrava-cover-")],
              "the profile's folder is gone after the run")
        why = check_golden(picture, os.path.join(golden_dir, "coverage_page.png"))
        check(why is None, f"coverage_page.png against its golden: {why}")
finally:
    shutil.rmtree(scratch, ignore_errors=True)
check.done()
