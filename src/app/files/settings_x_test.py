#!/usr/bin/python3
"""The settings dialog on an X display (under xvfb-run): Ctrl+, over the test workspace,
Light, "edit" in the search box and the Editor page against a golden image; then Escape
brings the dark workspace back and leaves settings.json as it was.

usage: settings_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Where the dialog's controls sit in the 1320 x 860 window (the dialog is centred).
LIGHT = (667, 271)
SEARCH = (370, 266)
FIRST_ENTRY = (323, 294)

top = tempfile.mkdtemp(prefix="kestrava-settings-")
ws = os.path.join(top, "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
home = os.path.join(top, "home")
config = os.path.join(home, "config", "kestrava")
os.makedirs(config)
settings_json = os.path.join(config, "settings.json")
with open(settings_json, "w", encoding="utf-8") as f:
    f.write('{\n  "language": "en",\n  "tabSize": 4\n}\n')
with open(settings_json, "rb") as f:
    before = f.read()


def step(p, what, settle=0.6):
    """Runs what, then answers the picture painted after it."""
    t = time.time()
    what()
    time.sleep(settle)
    return p.wait_snapshot(t)


with Program([program, ws], snapshot=os.path.join(out_dir, "settings_snapshot.png"), home=home) as p:
    wid = p.window("^Kestrava — 工作区🚀$")
    p.wait_snapshot()
    p.focus(wid)
    time.sleep(0.5)
    step(p, lambda: p.keys("ctrl+comma"))
    step(p, lambda: p.click(wid, *LIGHT))
    step(p, lambda: p.click(wid, *SEARCH))
    step(p, lambda: p.type("edit", delay=80))
    picture = step(p, lambda: p.click(wid, *FIRST_ENTRY), settle=1.0)
    kept = os.path.join(out_dir, "settings_dialog_light.png")
    shutil.copyfile(picture, kept)
    wrong = check_golden(kept, os.path.join(testdata, "settings_dialog_light.png"))
    check(wrong is None, f"settings_dialog_light.png: {wrong}")

    picture = step(p, lambda: p.keys("Escape"), settle=1.0)
    kept = os.path.join(out_dir, "settings_dialog_closed.png")
    shutil.copyfile(picture, kept)
    wrong = check_golden(kept, os.path.join(testdata, "settings_dialog_closed.png"))
    check(wrong is None, f"settings_dialog_closed.png: {wrong}")
    with open(settings_json, "rb") as f:
        check(f.read() == before, "settings.json changed after Escape")
shutil.rmtree(top, ignore_errors=True)
check.done()
