#!/usr/bin/python3
"""Reverts two hunks in an editable diff-demo: one with the hunk actions' revert button, one
with Ctrl+Alt+Z at a caret inside it; then compares the written new text with the expected
file and the window with its committed picture.

usage: revert_test.py DEMO TESTDATA OUTDIR
Run under xvfb-run. With KESTRAVA_UPDATE_GOLDEN=1 the picture is written to the golden.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
from ui_driver import check_golden  # noqa: E402

demo, data, outdir = sys.argv[1:4]
snap = os.path.join(outdir, "diff_demo_reverted.png")
out = os.path.join(outdir, "diff_demo_reverted.go")
with open(os.path.join(data, "shapes_reverted.go"), encoding="utf-8") as f:
    expected = f.read()

# Window points (the window opens at the screen's top left, 1200 x 800): the new side's
# line 21 (the changed return of Circle.Area), the revert button the hunk actions show at
# that hunk's top right, and then, once that hunk has collapsed into its run, the new side's
# line 37 (inside the lines added to Rect.Area).
CHANGED_LINE = (900, 422)
REVERT_BUTTON = (1122, 424)
OTHER_HUNK = (800, 555)


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def wait_for(path, written_after=0.0, limit=30):
    end = time.time() + limit
    while time.time() < end:
        if os.path.exists(path) and os.stat(path).st_mtime > written_after:
            return
        time.sleep(0.25)
    sys.exit(f"nothing written to {path}")


def text_of(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


for p in (snap, out):
    if os.path.exists(p):
        os.remove(p)
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
old, new = os.path.join(data, "shapes_old.go"), os.path.join(data, "shapes_new.go")
proc = subprocess.Popen([demo, "--editable", "--hunk-actions", "--out", out, "--snapshot", snap, old, new], env=env)
try:
    wid = subprocess.check_output(["xdotool", "search", "--sync", "--name", "shapes_new.go"], timeout=30).split()[0].decode()
    xdo("windowfocus", "--sync", wid)
    wait_for(snap)
    xdo("mousemove", "--window", wid, *map(str, CHANGED_LINE))
    time.sleep(1.0)  # the pointer rests: the hunk's actions show
    xdo("mousemove", "--window", wid, *map(str, REVERT_BUTTON))
    time.sleep(0.5)
    xdo("click", "1")
    wait_for(out)
    time.sleep(0.5)  # the reverted hunk's run collapses in the next frames
    xdo("mousemove", "--window", wid, *map(str, OTHER_HUNK))
    xdo("click", "1")
    time.sleep(0.5)
    xdo("key", "ctrl+alt+z")
    end = time.time() + 20
    while time.time() < end and text_of(out) != expected:
        time.sleep(0.25)
    sent = time.time()
    wait_for(snap, written_after=sent + 1.0)
finally:
    proc.terminate()
    proc.wait(timeout=10)

problems = []
if text_of(out) != expected:
    problems.append(f"{out} is not the expected text after both reverts")
problem = check_golden(snap, os.path.join(data, "diff_demo_reverted.png"))
if problem:
    problems.append(f"{snap}: {problem}")
if problems:
    sys.exit("; ".join(problems))
print("both hunks reverted")
