#!/usr/bin/python3
"""The tab bar and the editor area on an X display (under xvfb-run): the test workspace
with four files open from its session file (two of them named main.go), the menu of the
second tab, Close to the Right, a tab click naming its file in the window title, and a
click in the minimap of a long Go file scrolling its editor.

usage: tabs_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates (1320 x 860): the tab strip after the rail, the 250-pixel sidebar and
# the splitter; the first two tabs; the third row of the menu below the second tab; and
# the minimap column at the main panel's right end.
FIRST_TAB = (345, 57)
SECOND_TAB = (410, 57)
CLOSE_RIGHT = (420, 128)
MINIMAP = (1270, 600)

home = tempfile.mkdtemp(prefix="kestrava-tabs-")
ws = os.path.join(home, "工作区🚀")
shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "testdata", "ws", "工作区🚀"), ws)
for d in ("a", "b"):
    os.makedirs(os.path.join(ws, d, "src"))
    with open(os.path.join(ws, d, "src", "main.go"), "w") as f:
        f.write(f"package main\n\n// {d}\nfunc main() {{}}\n")
long_go = os.path.join(ws, "long.go")
with open(long_go, "w") as f:
    f.write("package main\n\nimport \"fmt\"\n")
    for i in range(1, 400):
        f.write(f"\n// f{i} prints its number.\nfunc f{i}() {{\n\tfmt.Println({i})\n}}\n")
tabs = [os.path.join(ws, p) for p in ("文档/说明.md", "🚀.go", "a/src/main.go", "b/src/main.go")]
config = os.path.join(home, "config", "kestrava")
os.makedirs(config)
with open(os.path.join(config, f"session-{hashlib.sha1(ws.encode()).hexdigest()[:12]}.json"), "w") as f:
    json.dump({"root": ws, "tabs": tabs, "active": tabs[1], "sidebar": True, "sidebarW": 250}, f)


def session_tabs():
    with open(glob.glob(os.path.join(config, "session-*.json"))[0], encoding="utf-8") as f:
        return json.load(f)["tabs"]


def picture(p, name, after):
    """The snapshot written after the given time, once painting settled, kept in the build
    folder and compared with its golden image."""
    p.wait_snapshot(after)
    time.sleep(0.8)
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(after), kept)
    wrong = check_golden(kept, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")


def title_becomes(wid, want, limit=30):
    end = time.time() + limit
    while (name := xdo("getwindowname", str(wid)).strip()) != want and time.time() < end:
        time.sleep(0.1)
    return name


with Program([program, ws], snapshot=os.path.join(out_dir, "tabs_start.png"), home=home) as p:
    wid = p.window("^🚀.go — 工作区🚀$")
    p.wait_snapshot()
    start = time.time()
    p.click(wid, *SECOND_TAB, button=3)
    picture(p, "tabs_menu.png", start)

    p.click(wid, *CLOSE_RIGHT)
    end = time.time() + 30
    while len(session_tabs()) != 2 and time.time() < end:
        time.sleep(0.1)
    check(session_tabs() == tabs[:2], f"the tabs after Close to the Right: {session_tabs()}")

    p.click(wid, *FIRST_TAB)
    name = title_becomes(wid, "说明.md — 工作区🚀")
    check(name == "说明.md — 工作区🚀", f"the title after a tab click: {name}")

    # The long file, handed over by a second start, opens in a third tab.
    subprocess.run([program, long_go], env=p.env, timeout=30, check=True)
    name = title_becomes(wid, "long.go — 工作区🚀")
    check(name == "long.go — 工作区🚀", f"the title after opening the long file: {name}")
    time.sleep(0.5)
    start = time.time()
    p.click(wid, *MINIMAP)
    picture(p, "tabs_minimap.png", start)
shutil.rmtree(home, ignore_errors=True)
check.done()
