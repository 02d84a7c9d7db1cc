#!/usr/bin/python3
"""Search in files on an X display (under xvfb-run): Ctrl+Shift+F over a small workspace,
a Chinese query, the hits against their golden image; then a replacement text and Preview
replace, the preview against its own.

usage: search_x_test.py KESTRAVA TESTDATA OUT_DIR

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

FILES = {
    "go.mod": "module example.com/search\n\ngo 1.19\n",
    "main.go": "package main\n\n// 入口函数\nfunc main() {\n\tprintln(帮助函数())\n}\n",
    "util.go": "package main\n\n// 帮助函数 returns a greeting.\nfunc 帮助函数() string { return \"hi\" }\n",
    "文档/说明.md": "# 说明\n\n每个函数都有注释。\n",
}
ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-search-"), "搜索区")
for rel, text in FILES.items():
    path = os.path.join(ws, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def settled_snapshot(p, after, name, limit=30):
    """Compares the newest snapshot written after the given time with its golden until they
    agree or limit seconds passed (the search runs in the background), keeping it under
    name in the build folder."""
    if os.environ.get("KESTRAVA_UPDATE_GOLDEN") == "1":
        time.sleep(2)  # what is written is what the search shows in the end
    end = time.time() + limit
    kept = os.path.join(out_dir, name)
    while True:
        time.sleep(0.8)
        shutil.copyfile(p.wait_snapshot(after), kept)
        wrong = check_golden(kept, os.path.join(testdata, name))
        if wrong is None or time.time() > end:
            break
    check(wrong is None, f"{name}: {wrong}")


with Program([program, ws], snapshot=os.path.join(out_dir, "search_snapshot.png")) as p:
    wid = p.window("^Kestrava — 搜索区$")
    p.wait_snapshot()
    p.focus(wid)
    opened = time.time()
    p.keys("ctrl+shift+f")
    p.wait_snapshot(opened)
    time.sleep(0.3)
    p.type("函数", delay=150)
    settled_snapshot(p, time.time(), "search_hits.png")
    # From the query field past the three toggles to the replacement text.
    p.keys("Tab", "Tab", "Tab", "Tab", delay=120)
    p.type("功能", delay=150)
    p.keys("Tab", "space", delay=120)  # Preview replace
    settled_snapshot(p, time.time(), "search_preview.png")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
