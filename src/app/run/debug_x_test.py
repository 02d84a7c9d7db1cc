#!/usr/bin/python3
"""Debugging on an X display (under xvfb-run): the workbench opens a copy of the Go fixture
with main.go, a click on the gutter of line 13 sets a breakpoint, Shift+F9 starts dlv, and at
the pause the window is compared with debug_paused.png (the breakpoint dot, the current-line
band, the stack and the variables; the goroutine rows, which the Go runtime varies, masked);
"步过" moves the band a line down (debug_stepped.png); the breakpoints page with the
condition dialog open is breakpoints_page.png.

usage: debug_x_test.py KESTRAVA GOLDEN_DIR OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image  # noqa: E402
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, golden_dir, out_dir = sys.argv[1:4]
for tool in ("go", "dlv"):
    if shutil.which(tool) is None:
        print(f"SKIP: no {tool} on PATH (scripts/setup installs it)")
        sys.exit(0)
check = Checks()

# Window coordinates (1320 x 860): the gutter's number of line 13 (text rows 18 apart), the
# panel splitter above the debug page, dragged up to show the variables, the step-over
# button after the drag, the rail's breakpoints button and the row's condition button on
# that page.
GUTTER_13 = (332, 325)
SPLITTER = (700, 584)
SPLIT_TO = 440
STEP_OVER = (1115, 511)
BREAKPOINTS = (28, 727)
CONDITION = (1213, 487)

here = os.path.dirname(os.path.abspath(__file__))
scratch = tempfile.mkdtemp(prefix="kestrava-debug-")
ws = os.path.join(scratch, "ws")
shutil.copytree(os.path.join(here, "..", "..", "task", "testdata", "gomod"), ws)
for d in ("gopath", "home"):
    os.makedirs(os.path.join(scratch, d))
env = {"GOCACHE": os.path.abspath(os.path.join(out_dir, "..", "..", "gocache")), "GOFLAGS": "", "GOPROXY": "off",
       "GOPATH": os.path.join(scratch, "gopath"), "HOME": os.path.join(scratch, "home")}


def band_row(p):
    """The top of the current-line band on the screen, or None."""
    return band_row_in(p.screenshot(os.path.join(out_dir, "debug_poll.png")))


def band_row_in(picture):
    """The top of the current-line band (teal over the background) in the editor, or None."""
    shot = Image.open(picture).convert("RGB")
    for y in range(95, 430):
        r, g, b = shot.getpixel((900, y))
        if g > r + 20 and b > r + 20:
            return y
    return None


def wait_band(p, moved_from, limit):
    """The band's top once it is shown somewhere other than moved_from."""
    end = time.time() + limit
    while time.time() < end:
        y = band_row(p)
        if y is not None and y != moved_from:
            return y
        time.sleep(0.3)
    return None


def settled(p, after, until=None, quiet=1.5, limit=30):
    """The snapshot written after `after` once it stayed the same for `quiet` seconds of
    watching (a snapshot older than the state on the screen is replaced within that time),
    and `until`, when given, holds for it."""
    end = time.time() + limit
    path = p.wait_snapshot(after, limit)
    written, seen_since = os.stat(path).st_mtime, time.time()
    while time.time() < end:
        if os.stat(path).st_mtime != written:
            written, seen_since = os.stat(path).st_mtime, time.time()
        elif time.time() - seen_since >= quiet and (until is None or until(path)):
            break
        time.sleep(0.2)
    return path


def golden(p, after, name, until=None):
    out = os.path.join(out_dir, name)
    shutil.copyfile(settled(p, after, until), out)
    why = check_golden(out, os.path.join(golden_dir, name))
    check(why is None, f"{name} against its golden: {why}")


snapshot = os.path.join(out_dir, "debug_snapshot.png")
try:
    with Program([program, ws, os.path.join(ws, "main.go")], snapshot=snapshot, env=env) as p:
        wid = p.window("^main.go — ws$")
        settled(p, 0)
        p.click(wid, *GUTTER_13)
        time.sleep(0.3)
        p.focus(wid)
        p.keys("shift+F9")
        # The first build of the program by dlv may take a while on a cold cache.
        at = wait_band(p, None, 120)
        check(at is not None and abs(at - GUTTER_13[1]) < 12, f"the pause at line 13 shows its band ({at})")
        xdo("mousemove", "--sync", "--window", str(wid), *map(str, SPLITTER))
        xdo("mousedown", "1")
        for y in range(SPLITTER[1], SPLIT_TO - 1, -24):
            xdo("mousemove", "--sync", "--window", str(wid), str(SPLITTER[0]), str(y))
        xdo("mousemove", "--sync", "--window", str(wid), str(SPLITTER[0]), str(SPLIT_TO))
        xdo("mouseup", "1")
        xdo("mousemove", "--sync", "--window", str(wid), "700", "200")
        before = time.time()
        p.keys("shift")  # a frame after the drag
        golden(p, before, "debug_paused.png")

        before = time.time()
        p.click(wid, *STEP_OVER)
        stepped = wait_band(p, at, 30)
        check(stepped is not None, "the step moves the band")
        xdo("mousemove", "--sync", "--window", str(wid), "700", "200")
        golden(p, before, "debug_stepped.png", until=lambda shot: band_row_in(shot) == stepped)

        before = time.time()
        p.click(wid, *BREAKPOINTS)
        time.sleep(0.5)
        p.click(wid, *CONDITION)
        time.sleep(0.3)
        p.type("x > 0")
        golden(p, before, "breakpoints_page.png")
        p.keys("Escape")
        p.keys("ctrl+F2")
        time.sleep(0.5)
finally:
    shutil.rmtree(scratch, ignore_errors=True)
check.done()
