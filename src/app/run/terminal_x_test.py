#!/usr/bin/python3
"""The terminal page on an X display (under xvfb-run): the workbench on an empty workspace,
SHELL=/bin/sh, a scratch HOME and PS1='$ ' (so the "Shell" slot runs `sh -i`, which reads no
system start-up file). Alt+F12 opens the page; the shell's first prompt is shown before any
key. Typed: `echo hello`, a printf of a red word and of a wide CJK word, then Enter:
terminal_typed.png. Then `seq 1 3000`, a press at the top of the scrollbar (the first lines
again, terminal_scrolled_back.png), a double click on the "1" below the command, Ctrl+Shift+C
and Ctrl+Shift+V: the "1" at the prompt and the view back at the bottom, terminal_pasted.png.
Then "exit": the state "已退出" and the Restart button, terminal_exited.png. Each against its
golden.

usage: terminal_x_test.py KESTRAVA GOLDEN_DIR OUT_DIR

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
check = Checks()

top = tempfile.mkdtemp(prefix="kestrava-terminal-")
home = os.path.join(top, "home")
ws = os.path.join(top, "ws")
os.makedirs(home)
os.makedirs(ws)
env = {"SHELL": "/bin/sh", "HOME": home, "PS1": "$ ", "ENV": ""}


def settled(p, after, quiet=1.0, limit=30):
    """The snapshot once no new one was written for `quiet` seconds, written after `after`."""
    path = p.wait_snapshot(after, limit)
    end = time.time() + limit
    while time.time() < end and time.time() - os.stat(path).st_mtime < quiet:
        time.sleep(0.2)
    return path


def compare(picture, name):
    kept = os.path.join(out_dir, name)
    shutil.copyfile(picture, kept)
    wrong = check_golden(kept, os.path.join(golden_dir, name))
    check(wrong is None, f"{name} against its golden: {wrong}")
    return kept


def has_red(picture, box):
    """Whether the panel's area shows the red of SGR 31 (the word printf coloured)."""
    img = Image.open(picture).convert("RGB").crop(box)
    return any(r > 150 and g < 90 and b < 90 for r, g, b in img.getdata())


# The bottom panel: 260 high above the 28-high status bar of the 1320 x 860 window.
PANEL = (40, 860 - 28 - 260, 1320, 860 - 28)
# The terminal's text area in it, the height of a row, and the scrollbar's column.
TEXT_LEFT, TEXT_TOP, ROW = 62, 630, 19
BAR_X = 1300

with Program([program, ws], snapshot=os.path.join(out_dir, "terminal_snapshot.png"), env=env,
             home=os.path.join(top, "ui")) as p:
    wid = p.window("^Kestrava — ws$")
    p.wait_snapshot()
    p.focus(wid)
    time.sleep(0.5)
    t = time.time()
    p.keys("alt+F12")
    # The shell's prompt, before any key reached it.
    first = settled(p, t, quiet=1.5)
    shutil.copyfile(first, os.path.join(out_dir, "terminal_started.png"))
    for line in ("echo hello", "printf '\\033[31mred\\033[0m 中文\\n'"):
        p.type(line, delay=60)
        t = time.time()  # the snapshot comes 300 ms after the last paint, the answer's
        p.keys("Return")
    typed = compare(settled(p, t), "terminal_typed.png")
    check(has_red(typed, PANEL), "the printf's word is red")
    p.type("seq 1 3000", delay=60)
    t = time.time()
    p.keys("Return")
    settled(p, t)
    t = time.time()
    p.click(wid, BAR_X, TEXT_TOP + 2)
    compare(settled(p, t), "terminal_scrolled_back.png")
    # The rows from the top: "$ echo hello", "hello", the printf, its line, "$ seq 1 3000", "1".
    xdo("mousemove", "--sync", "--window", str(wid), str(TEXT_LEFT + 3), str(TEXT_TOP + int(5.5 * ROW)))
    xdo("click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.5)
    p.keys("ctrl+shift+c")
    time.sleep(0.3)
    t = time.time()
    p.keys("ctrl+shift+v")
    compare(settled(p, t), "terminal_pasted.png")
    p.keys("ctrl+u")  # the pasted "1" leaves the prompt
    p.type("exit", delay=60)
    t = time.time()
    p.keys("Return")
    compare(settled(p, t, quiet=1.5), "terminal_exited.png")
shutil.rmtree(top, ignore_errors=True)
check.done()
