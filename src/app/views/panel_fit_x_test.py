#!/usr/bin/python3
"""A long Go file in a fresh session on an X display (under xvfb-run), the minimap on: the
status bar lies at the window's foot, and with the bottom panel opened by the rail's run
button the panel's page and the status bar below it are both in the window. Both pictures are
compared with their golden images.

usage: panel_fit_x_test.py KESTRAVA TESTDATA OUT_DIR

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

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window rows (1320 x 860): the card's 8-pixel margin at the foot, the 24-pixel status bar
# above it, the rule over the status bar, and the 168-pixel panel above that.
STATUS = (860 - 8 - 24, 860 - 8)
RULE = STATUS[0] - 1
PAGE_BAR = RULE - 168
RUN_BUTTON = (28, 692)  # the first page button at the rail's foot


def settled(p, after):
    """The snapshot written after the given time, once the painting has come to rest."""
    time.sleep(0.8)
    return p.wait_snapshot(after)


def inked(img, top, bottom, left=60, right=1300):
    """Whether text is drawn in the band: pixels far from the band's background."""
    band = img.crop((left, top, right, bottom))
    bg = band.getpixel((band.width - 1, 0))
    return sum(1 for px in band.getdata() if sum(abs(a - b) for a, b in zip(px, bg)) > 120) > 20


SAMPLES = range(200, 1250, 50)  # columns across the card, clear of its rounded corners


def edge(img, y):
    """Whether a card's top edge lies at row y: the row above it is the window's gap."""
    return all(img.getpixel((x, y - 1)) != img.getpixel((x, y)) for x in SAMPLES)


def rule(img, y):
    """Whether row y is a rule across a card: the rows beside it are alike, it differs."""
    return all(img.getpixel((x, y - 1)) == img.getpixel((x, y + 1)) != img.getpixel((x, y)) for x in SAMPLES)


def picture(p, name, after):
    kept = os.path.join(out_dir, name)
    shutil.copyfile(settled(p, after), kept)
    wrong = check_golden(kept, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")
    return Image.open(kept).convert("RGB")


ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-fit-"), "fit")
os.makedirs(ws)
with open(os.path.join(ws, "go.mod"), "w") as f:
    f.write("module example.org/fit\n\ngo 1.19\n")
doc = os.path.join(ws, "long.go")
with open(doc, "w") as f:
    f.write("package fit\n\n// F holds a long body, as a decoder's file would.\nfunc F() int {\n\tn := 0\n")
    for i in range(1, 608):
        f.write(f"\tn += {i} // step {i}\n")
    f.write("\treturn n\n}\n")

with Program([program, ws, doc], snapshot=os.path.join(out_dir, "fit_start.png")) as p:
    wid = p.window("^long.go — fit$")
    p.wait_snapshot()
    p.focus(wid)
    img = picture(p, "panel_fit_closed.png", 0)
    check(inked(img, *STATUS), "the status bar is drawn at the window's foot")
    check(edge(img, STATUS[0]), "the bottom card holds just the status bar")
    start = time.time()
    p.click(wid, *RUN_BUTTON)
    xdo("mousemove", "--sync", "--window", str(wid), "150", "300")  # no hover, no tooltip
    img = picture(p, "panel_fit_open.png", start)
    check(inked(img, *STATUS), "the status bar stays at the window's foot with the panel open")
    check(rule(img, RULE), "the rule between the panel and the status bar lies above the status bar")
    check(edge(img, PAGE_BAR), "the panel has its height above the status bar")
    check(inked(img, PAGE_BAR, PAGE_BAR + 24), "the panel's page bar is drawn")
    p.close(wid)
    check(p.wait(limit=30) == 0, "the workbench ends when asked to close")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
