#!/usr/bin/python3
"""The project tree's menus and the new-entry and rename dialogs on an X display (under
xvfb-run): Ctrl-clicks select three rows and a right click on one of them shows the menu
for three entries (delete these 3, no rename); a right click on another row shows the
single-row menu; both are compared with their golden images. Then the header's add menu
creates util.go through the new-file dialog (whose example check box shows) and the file
opens in a tab; util.go's own menu renames it to sub/util.go, and its tab follows.

usage: tree_ops_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import glob
import os
import shutil
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates: the tree's rows are 16 high from y 88 (alpha, beta, sub, go.mod,
# main.go, notes.md, then the new util.go), the header's add button, an empty spot of the
# editor whose click closes a menu, and the menus' entries relative to the pointer.
ROW_X = 110
ROWS = {name: 96 + 16 * i for i, name in enumerate(["alpha", "beta", "sub", "go.mod", "main.go", "notes.md", "util.go"])}
ADD = (203, 52)
NEW_FILE = (ADD[0] + 27, ADD[1] + 23)  # the add menu's first entry
ELSEWHERE = (700, 600)
RENAME_DY = 106  # a file row's menu: new file, new folder, open, rename
# Inside the new-file dialog: the example check box's square, painted in the accent colour.
CHECKBOX = (448, 440, 469, 461)


def ctrl_click(wid, x, y):
    xdo("mousemove", "--sync", "--window", str(wid), str(x), str(y))
    xdo("keydown", "ctrl", "click", "1", "keyup", "ctrl")


def settled(p, start, name):
    time.sleep(0.6)  # the painting has settled
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(start), kept)
    return kept


def wait_for(cond, limit=30):
    end = time.time() + limit
    while not cond() and time.time() < end:
        time.sleep(0.2)
    return cond()


ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-treeops-"), "ws")
for d in ("alpha", "beta", "sub"):
    os.makedirs(os.path.join(ws, d))
for rel, text in {"go.mod": "module example.com/ws\n\ngo 1.19\n", "main.go": "package main\n\nfunc main() {}\n",
                  "notes.md": "# notes\n", "alpha/a.go": "package alpha\n"}.items():
    with open(os.path.join(ws, rel), "w", encoding="utf-8") as f:
        f.write(text)

with Program([program, ws, os.path.join(ws, "main.go")], snapshot=os.path.join(out_dir, "tree_ops_start.png")) as p:
    wid = p.window("^main.go — ws$")
    p.wait_snapshot()
    p.focus(wid)
    for row in ("beta", "go.mod", "notes.md"):
        ctrl_click(wid, ROW_X, ROWS[row])
        time.sleep(0.3)
    start = time.time()
    p.click(wid, ROW_X, ROWS["notes.md"], button=3)
    wrong = check_golden(settled(p, start, "tree_menu_multi.png"), os.path.join(testdata, "tree_menu_multi.png"))
    check(wrong is None, f"tree_menu_multi.png: {wrong}")

    p.click(wid, *ELSEWHERE)
    time.sleep(0.6)
    start = time.time()
    p.click(wid, ROW_X, ROWS["alpha"], button=3)
    wrong = check_golden(settled(p, start, "tree_menu_single.png"), os.path.join(testdata, "tree_menu_single.png"))
    check(wrong is None, f"tree_menu_single.png: {wrong}")
    p.click(wid, *ELSEWHERE)
    time.sleep(0.6)

    # Three entries are selected: the add menu creates in the workspace folder.
    p.click(wid, *ADD)
    time.sleep(0.6)
    p.click(wid, *NEW_FILE)
    time.sleep(0.6)
    start = time.time()
    p.type("util.go")

    def accent_pixels():
        shot = Image.open(settled(p, start, "tree_ops_new.png")).convert("RGB")
        x0, y0, x1, y1 = CHECKBOX
        return sum(1 for x in range(x0, x1) for y in range(y0, y1)
                   if shot.getpixel((x, y))[2] > 180 and shot.getpixel((x, y))[0] < 140)

    check(wait_for(lambda: accent_pixels() > 100), f"the example check box shows, ticked ({accent_pixels()} accent pixels)")
    p.keys("Return")
    util = os.path.join(ws, "util.go")
    check(wait_for(lambda: os.path.exists(util)), "util.go is created")
    check(wait_for(lambda: os.path.exists(util) and open(util).read() == "package main\n"),
          "util.go holds the package clause (the folder has its main already)")
    p.window("^util.go — ws$")  # the new file's tab is the active one

    p.click(wid, ROW_X, ROWS["util.go"], button=3)
    time.sleep(0.6)
    p.click(wid, ROW_X - 20, ROWS["util.go"] + RENAME_DY)
    time.sleep(0.6)
    p.type("sub/")  # the caret stands before the name
    p.keys("Return")
    moved = os.path.join(ws, "sub", "util.go")
    check(wait_for(lambda: os.path.exists(moved) and not os.path.exists(util)), "util.go moves to sub/util.go")

    def session_names_moved():
        for s in glob.glob(os.path.join(p.home, "config", "**", "session-*.json"), recursive=True):
            text = open(s, encoding="utf-8").read()
            if moved in text and util + '"' not in text:
                return True
        return False

    check(wait_for(session_names_moved), "the tab follows to sub/util.go (the session names it)")
    p.window("^util.go — ws$")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
