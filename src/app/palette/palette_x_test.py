#!/usr/bin/python3
"""Quick open on an X display (under xvfb-run): Ctrl+P over the test workspace, a Chinese
query, the palette against its golden image, and Enter opening the file it found; after
the palette opens again and Escape closes it, typing goes to the file's editor; closed and
at once opened again, the palette keeps the keys and opens go.mod.

usage: palette_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# A copy, so that nothing the workbench writes lands in the source tree.
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-palette-"), "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
with Program([program, ws], snapshot=os.path.join(out_dir, "palette_snapshot.png")) as p:
    wid = p.window("^Kestrava — 工作区🚀$")
    p.wait_snapshot()
    p.focus(wid)
    opened = time.time()
    p.keys("ctrl+p")
    p.wait_snapshot(opened)  # the palette is painted and its field has the keyboard
    time.sleep(0.3)
    p.type("说明", delay=150)  # each character needs a keysym mapped for it
    typed = time.time()
    time.sleep(0.5)  # lets the last frame's picture settle
    kept = os.path.join(out_dir, "palette_quick.png")
    shutil.copyfile(p.wait_snapshot(typed), kept)
    wrong = check_golden(kept, os.path.join(testdata, "palette_quick.png"))
    check(wrong is None, f"palette_quick.png: {wrong}")

    def title_after(want):
        """The window's title once it reads want, or as it is after 30 s."""
        deadline = time.time() + 30
        while True:
            title = xdo("getwindowname", str(wid)).strip()
            if title == want or time.time() > deadline:
                return title
            time.sleep(0.1)

    p.keys("Return")
    title = title_after("说明.md — 工作区🚀")
    check(title == "说明.md — 工作区🚀", f"the title after Enter: {title!r}")

    opened = time.time()
    p.keys("ctrl+p")
    p.wait_snapshot(opened)
    p.keys("Escape")
    # The editor takes the keyboard back 120 ms after the palette closed: typed until a
    # letter lands and the title shows the edit (the window system may add its own mark).
    deadline = time.time() + 30
    while not title.startswith("● 说明.md — 工作区🚀") and time.time() < deadline:
        p.type("x")
        title = xdo("getwindowname", str(wid)).strip()
        time.sleep(0.3)
    check(title.startswith("● 说明.md — 工作区🚀"), f"the title after typing past the closed palette: {title!r}")

    # Closed and opened again at once: the editor's claim on the keyboard, due 120 ms after
    # the close, leaves the keys with the new palette's field.
    opened = time.time()
    p.keys("ctrl+p")
    p.wait_snapshot(opened)
    p.keys("Escape", "ctrl+p")
    time.sleep(0.5)
    p.type("go.mod")
    time.sleep(0.3)
    p.keys("Return")
    title = title_after("go.mod — 工作区🚀")
    check(title == "go.mod — 工作区🚀", f"the title after the palette reopened at once: {title!r}")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
