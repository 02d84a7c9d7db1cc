#!/usr/bin/python3
"""The About window on an X display (under xvfb-run), opened by the Help menu's accelerator
in the workbench's main window: one window however often it is asked for, raised when asked
again, its picture against the golden image, and a fresh one after a window manager's
close request.

usage: about_x_test.py DIALOG_DEMO GOLDEN_DIR OUT_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import ImageChops, ImageGrab  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402
from ui_driver import Checks, Program, blank, check_golden, xdo  # noqa: E402

TITLE = "^关于 Kestrava$"
program, golden_dir, out_dir = sys.argv[1:4]
check = Checks()


def about_windows():
    """The shown windows with the About title (xdotool ends with 1 when none matches)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                       capture_output=True, text=True, timeout=10)
    return [int(w) for w in r.stdout.split()]


def wait_for(pred, what, limit=20):
    end = time.time() + limit
    while time.time() < end:
        if pred():
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def stacking():
    """The top-level windows bottom to top (no window manager reparents them)."""
    d = xdisplay.Display()
    try:
        return [w.id for w in d.screen().root.query_tree().children]
    finally:
        d.close()


def picture(wid, path):
    """The window's part of the screen once two grabs in a row are equal."""
    out = xdo("getwindowgeometry", str(wid))
    x, y = (int(v) for v in [l for l in out.splitlines() if "Position:" in l][0].split()[1].split(","))
    w, h = (int(v) for v in [l for l in out.splitlines() if "Geometry:" in l][0].split()[-1].split("x"))
    last = None
    for _ in range(50):
        time.sleep(0.2)
        img = ImageGrab.grab(xdisplay=os.environ.get("DISPLAY")).crop((x, y, x + w, y + h)).convert("RGB")
        if last is not None and ImageChops.difference(img, last).getbbox() is None:
            break
        last = img
    img.save(path)
    return path


def choose_about(p, main):
    p.focus(main)
    p.keys("F1")


with Program([program, "--about"]) as p:
    main = p.window("^Kestrava$")
    choose_about(p, main)
    about = p.window(TITLE)
    check(about_windows() == [about], f"one About window: {about_windows()}")
    check(p.geometry(about) == (400, 380), f"About window size {p.geometry(about)}")

    shot = picture(about, os.path.join(out_dir, "about_window.png"))
    check(not blank(shot), "the About picture is not blank")
    wrong = check_golden(shot, os.path.join(golden_dir, "about_window.png"))
    check(wrong is None, f"about_window.png: {wrong}")

    # Asked again with the main window on top: the same window comes to the front.
    xdo("windowraise", str(main))
    wait_for(lambda: stacking().index(main) > stacking().index(about), "the main window on top")
    choose_about(p, main)
    wait_for(lambda: stacking().index(about) > stacking().index(main), "the About window raised")
    check(about_windows() == [about], f"still one About window: {about_windows()}")

    p.close(about)
    wait_for(lambda: not about_windows(), "the About window to close")
    choose_about(p, main)
    again = p.window(TITLE)
    check(about_windows() == [again], f"one new About window: {about_windows()}")
    check(again != about, "the closed window was not shown again")

    p.close(main)
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after closing the main window")
check.done()
