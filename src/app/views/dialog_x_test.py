#!/usr/bin/python3
"""A dialog in the frame on an X display (under xvfb-run): its picture against the golden
image, and Escape closing it.

usage: dialog_x_test.py DIALOG_DEMO GOLDEN_DIR OUT_DIR
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image  # noqa: E402
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, golden_dir, out_dir = sys.argv[1:4]
check = Checks()
snapshot = os.path.join(out_dir, "dialog_demo.png")
with Program([program], snapshot=snapshot) as p:
    wid = p.window("^dialog-demo$")
    picture = os.path.join(out_dir, "dialog_frame.png")
    shutil.copyfile(p.wait_snapshot(), picture)
    wrong = check_golden(picture, os.path.join(golden_dir, "dialog_frame.png"))
    check(wrong is None, f"dialog_frame.png: {wrong}")

    p.focus(wid)
    p.keys("Escape")
    after = Image.open(p.wait_snapshot(written_after=os.stat(picture).st_mtime)).convert("RGB")
    w, h = after.size
    # The backdrop and the card are gone: the middle shows the window's background.
    check(after.getpixel((w // 2, h // 2)) == after.getpixel((w - 4, h - 4)),
          f"after Escape the middle is {after.getpixel((w // 2, h // 2))}, the corner {after.getpixel((w - 4, h - 4))}")
    check(Image.open(picture).convert("RGB").getpixel((w - 4, h - 4)) != after.getpixel((w - 4, h - 4)),
          "the backdrop dimmed the corner before Escape")
check.done()
