#!/usr/bin/python3
"""Four starts of the workbench in one configuration folder (under xvfb-run), each ended by
a window manager's close request: FOLDER with a.go, then with b.go (a.go comes back from the
session), then with c.go and its caret moved to the end; then with no argument, which
reopens FOLDER with the three tabs, c.go active and its caret and scroll as they were left.

usage: session_x_test.py KESTRAVA OUT_DIR
"""
import glob
import json
import os
import shutil
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, differs  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
home = tempfile.mkdtemp(prefix="kestrava-session-")
folder = os.path.join(home, "work", "proj")
os.makedirs(folder)
files = {n: os.path.join(folder, n) for n in ("a.go", "b.go", "c.go")}
for name, path in files.items():
    with open(path, "w") as f:
        f.write(f"package {name[0]}\n")
# Long enough that its end is a screen away from its start.
C_LINES = 150
with open(files["c.go"], "w") as f:
    f.write("package c\n" + "".join(f"// line {i} of c\n" for i in range(2, C_LINES)) + "var last = 1")


def run(args, then=None, snapshot=None):
    """One start until its close request; `then` gets the program and its window first."""
    with Program([program, *args], snapshot=snapshot, home=home) as p:
        wid = p.window("^c.go — proj$" if not args else f"^{os.path.basename(args[-1])} — proj$")
        if then:
            then(p, wid)
        p.close(wid)
        status = p.wait(limit=30)
        check(status == 0, f"exit status {status} after a close request")


def session():
    paths = glob.glob(os.path.join(home, "config", "kestrava", "session-*.json"))
    check(len(paths) == 1, f"one session file: {paths}")
    with open(paths[0], encoding="utf-8") as f:
        return json.load(f)


def latest_picture(p, name, after):
    """A copy of the first picture written after the given time."""
    path = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(written_after=after), path)
    return path


pictures = {}


def move_to_end(p, wid):
    pictures["top"] = latest_picture(p, "session_top.png", 0)
    p.focus(wid)
    pressed = time.time()
    p.keys("ctrl+End")
    time.sleep(0.5)
    pictures["left"] = latest_picture(p, "session_left.png", pressed)


def restored(p, wid):
    # The carets come back half a second after the workspace opened; the picture is then
    # the one the workbench was left with.
    end = time.time() + 20
    left = Image.open(pictures["left"])
    while True:
        path = latest_picture(p, "session_restored.png", time.time() - 0.2)
        wrong = differs(Image.open(path), left)
        if not wrong or time.time() > end:
            break
    check(wrong is None, f"the restored window looks as it was left: {wrong}")
    check(differs(Image.open(path), Image.open(pictures["top"])) is not None,
          "the restored window is not the file's start")


run([folder, files["a.go"]])
check(session()["tabs"] == [files["a.go"]], "the first start's tab is saved")
run([folder, files["b.go"]])
check(session()["tabs"] == [files["a.go"], files["b.go"]], "a.go came back and b.go was added")
run([folder, files["c.go"]], then=move_to_end, snapshot=os.path.join(home, "snapshot.png"))
s = session()
check(s["tabs"] == list(files.values()), f"three tabs in order: {s['tabs']}")
check(s["active"] == files["c.go"], f"c.go active: {s['active']}")
check(s["cursors"][files["c.go"]]["line"] == C_LINES - 1, f"the caret on c.go's last line: {s['cursors']}")
run([], then=restored, snapshot=os.path.join(home, "snapshot.png"))
s = session()
check(s["root"] == folder and s["tabs"] == list(files.values()), f"the same workspace and tabs: {s}")
check(s["cursors"][files["c.go"]]["line"] == C_LINES - 1, f"the caret was put back: {s['cursors']}")
shutil.rmtree(home, ignore_errors=True)
check.done()
