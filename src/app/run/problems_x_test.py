#!/usr/bin/python3
"""The problems page on an X display (under xvfb-run): on a copy of the go fixture with its
type error copied in, the problems page is opened from the rail and Check runs go vet; the
rows are compared with their golden image, a right click on the list opens its menu (golden
image too), "复制全部问题" puts both rows on the X clipboard, and a click on the p.go row
opens the file with the caret where vet points (golden image of the editor).

usage: problems_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image  # noqa: E402
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates (1320 x 860): the rail's problems button, the page bar's Check button,
# the problems list's rows (18 high) and the menu's second entry below the pointer.
PROBLEMS = (28, 727)
CHECK = (1252, 670)
ROW_FIRST, ROW_H = (300, 707), 18
COPY_ALL = (ROW_FIRST[0] + 40, ROW_FIRST[1] + 40)

top = tempfile.mkdtemp(prefix="kestrava-problems-")
ws = os.path.join(top, "work")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "task", "testdata", "gomod"), ws)
os.makedirs(os.path.join(ws, "q"))
shutil.copyfile(os.path.join(ws, "typeerr.go.txt"), os.path.join(ws, "q", "q.go"))
for sub in ("gopath", "home"):
    os.makedirs(os.path.join(top, sub))
goenv = {"GOPATH": os.path.join(top, "gopath"), "HOME": os.path.join(top, "home"), "GOPROXY": "off", "GOFLAGS": "",
         "GOCACHE": os.path.join(out_dir, "..", "..", "gocache")}


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", "replace")


def settled(p, name, after):
    """The snapshot written after the given time, once the painting rests, kept as name."""
    time.sleep(0.8)
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(after), kept)
    return kept


def rows_shown(p):
    """Whether the first row's text is painted in the error colour (go vet has answered)."""
    shot = Image.open(p.screenshot(os.path.join(out_dir, "problems_poll.png"))).convert("RGB")
    return any(r > 200 and g < 130 for r, g, _ in shot.crop((60, 700, 600, 715)).getdata())


def golden(picture, name):
    wrong = check_golden(picture, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")


with Program([program, ws], snapshot=os.path.join(out_dir, "problems_start.png"), env=goenv) as p:
    wid = p.window("^Kestrava — work$")
    p.wait_snapshot()
    p.click(wid, *PROBLEMS)
    time.sleep(0.4)
    p.click(wid, *CHECK)
    deadline = time.time() + 90
    while not rows_shown(p) and time.time() < deadline:
        time.sleep(0.5)
    start = time.time()
    p.keys("shift")  # a frame after the rows arrived
    golden(settled(p, "problems_check.png", start), "problems_check.png")
    start = time.time()
    p.click(wid, *ROW_FIRST, button=3)
    golden(settled(p, "problems_menu.png", start), "problems_menu.png")
    p.click(wid, *COPY_ALL)
    deadline = time.time() + 30
    while "q.go" not in clipboard() and time.time() < deadline:
        time.sleep(0.2)
    # The rows come in the order go vet printed them, which differs between its runs.
    lines = clipboard().split("\n")
    check(sorted(lines) == ["[vet] p.go:7  self-assignment of s to s",
                            "[vet] q.go:3  cannot use \"x\" (untyped string constant) as int value in return statement"],
          f"the clipboard holds {lines!r}")
    p_row = next((i for i, line in enumerate(lines) if line.startswith("[vet] p.go")), 1)
    p.click(wid, ROW_FIRST[0], ROW_FIRST[1] + ROW_H * p_row)
    p.window("^p.go — work$")
    start = time.time()
    golden(settled(p, "problems_open.png", start), "problems_open.png")
shutil.rmtree(top, ignore_errors=True)
check.done()
