#!/usr/bin/python3
"""The tests page on an X display (under xvfb-run): panel-demo on a copy of the Go fixture
module opens the bottom panel on the tests page; a click on "All Tests" runs go test -json,
the counts appear, a click on the TestFail row shows its actions, and the jump opens
main_test.go on the t.Errorf line. The window is compared with its golden image (the elapsed
times masked).

usage: tests_x_test.py PANEL_DEMO GOLDEN_DIR OUT_DIR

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

# Window coordinates (1320 x 860). Before the run the panel is 168 high; the run raises it
# to 300, its rows 23 apart below the header; the package row first selected shows its
# output lines (two) below it.
ALL_TESTS = (1193, 698)
FAIL_ROW = (120, 670)
JUMP = (264, 669)

here = os.path.dirname(os.path.abspath(__file__))
scratch = tempfile.mkdtemp(prefix="kestrava-tests-")
ws = os.path.join(scratch, "ws")
shutil.copytree(os.path.join(here, "..", "..", "task", "testdata", "gomod"), ws)
for d in ("gopath", "home"):
    os.makedirs(os.path.join(scratch, d))
# One package at a time, so that the tree's order is the same in every run.
env = {"GOCACHE": os.path.abspath(os.path.join(out_dir, "..", "..", "gocache")), "GOFLAGS": "-p=1 -count=1",
       "GOPROXY": "off", "GOPATH": os.path.join(scratch, "gopath"), "HOME": os.path.join(scratch, "home")}


def settled(p, after, quiet=1.5, limit=30):
    """The snapshot once no new one was written for `quiet` seconds, written after `after`."""
    path = p.wait_snapshot(after, limit)
    end = time.time() + limit
    while time.time() < end and time.time() - os.stat(path).st_mtime < quiet:
        time.sleep(0.2)
    return path


snapshot = os.path.join(out_dir, "tests_snapshot.png")
try:
    with Program([program, "--page", "5", ws], snapshot=snapshot, env=env) as p:
        wid = p.window("^Kestrava — ws$")
        settled(p, 0)
        p.click(wid, *ALL_TESTS)
        # The counts are painted once the run has ended.
        settled(p, p.wait_child_ended("go"))
        before = time.time()
        p.click(wid, *FAIL_ROW)
        settled(p, before)
        before = time.time()
        p.click(wid, *JUMP)
        try:
            p.window("^main_test.go — ws$")
            check(True, "the editor shows main_test.go")
        except Exception as e:  # noqa: BLE001
            check(False, f"no window titled main_test.go — ws: {e}")
        picture = settled(p, before)
        out = os.path.join(out_dir, "test_tree_failed.png")
        shutil.copyfile(picture, out)
        why = check_golden(out, os.path.join(golden_dir, "test_tree_failed.png"))
        check(why is None, f"test_tree_failed.png against its golden: {why}")
finally:
    shutil.rmtree(scratch, ignore_errors=True)
check.done()
