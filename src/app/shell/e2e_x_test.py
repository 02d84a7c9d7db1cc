#!/usr/bin/python3
"""The workbench end to end on a real X display (under xvfb-run), one scripted session in
fresh configuration, cache and runtime folders: it starts with no workspace, opens a project
through the folder picker, takes two files from second starts, saves a CRLF GB18030 file,
asks before closing a modified tab, asks for full screen, saves all on a close request, and
comes back with its session on the next start. After each step the screen is written to
e2e_01.png .. e2e_08.png. The checks read titles, files and exit statuses only.

usage: e2e_x_test.py KESTRAVA OUT_DIR
"""
import json
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, xdo  # noqa: E402

program, out_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
check = Checks()
base = tempfile.mkdtemp(prefix="kestrava-e2e-")
home = os.path.join(base, "home")
project = os.path.join(base, "proj")
os.makedirs(project)
main_go = os.path.join(project, "main.go")
notes = os.path.join(project, "notes.txt")
GO = 'package main\n\nimport "fmt"\n\nfunc main() {\n\tfmt.Println("你好，世界")\n}\n'
NOTES = "第一行笔记\r\n第二行笔记\r\n"
with open(main_go, "w", encoding="utf-8") as f:
    f.write(GO)
with open(notes, "wb") as f:
    f.write(NOTES.encode("gb18030"))


def shot(p, n):
    time.sleep(0.5)  # the last key's frame
    p.screenshot(os.path.join(out_dir, f"e2e_{n:02d}.png"))


def titled(p, pattern):
    """The main window once its title matches, or None after the driver's wait."""
    try:
        return p.window(pattern)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
        return None


def keyboard_to(p, wid):
    """Without a window manager the keyboard follows the pointer."""
    xdo("mousemove", "--sync", "--window", str(wid), "40", "40")
    p.focus(wid)
    time.sleep(0.3)


def question(p):
    box = p.window("未保存的更改")
    keyboard_to(p, box)
    return box


def second_start(p, path):
    return subprocess.run([program, path], env=p.env, cwd=project, timeout=30).returncode


def notes_text():
    out = subprocess.run(["iconv", "-f", "GB18030", "-t", "UTF-8", notes], capture_output=True, check=True)
    return out.stdout.decode("utf-8")


def all_crlf(path):
    dump = subprocess.run(["od", "-An", "-c", "-w1048576", path], capture_output=True, check=True).stdout.decode()
    return "\\r  \\n" in dump and "\\n" not in dump.replace("\\r  \\n", "")


def state_request(p, wid, action):
    wanted = (wid, action, ["_NET_WM_STATE_FULLSCREEN"])
    end = time.time() + 30
    while wanted not in p.state_requests() and time.time() < end:
        time.sleep(0.1)
    return wanted in p.state_requests()


def notes_caret():
    paths = glob.glob(os.path.join(home, "config", "kestrava", "session-*.json"))
    if len(paths) != 1:
        return None
    with open(paths[0], encoding="utf-8") as f:
        c = json.load(f).get("cursors", {}).get(notes)
    return c and (c["line"], c["column"])


with Program([program], home=home) as p:
    # 1. No argument and no last workspace: the welcome window.
    wid = titled(p, "^Kestrava$")
    check(wid is not None, "the first start is titled Kestrava")
    shot(p, 1)

    # 2. Ctrl+O, the folder picker, the project's path typed.
    keyboard_to(p, wid)
    p.keys("ctrl+o")
    picker = p.window("打开文件夹")
    keyboard_to(p, picker)
    p.type(project)
    time.sleep(0.3)
    p.screenshot(os.path.join(out_dir, "e2e_02_picker.png"))
    p.keys("Return")
    check(titled(p, "^Kestrava — proj$") == wid, "the picker opened the project")
    shot(p, 2)

    # 3. Two second starts hand their files over.
    check(second_start(p, "main.go") == 0, "the second start with main.go ended with 0")
    check(titled(p, "^main.go — proj$") == wid, "main.go is active")
    check(second_start(p, "notes.txt") == 0, "the second start with notes.txt ended with 0")
    check(titled(p, "^notes.txt — proj$") == wid, "notes.txt is active")
    shot(p, 3)

    # 4. notes.txt edited and saved in its own encoding and breaks.
    keyboard_to(p, wid)
    p.type("typed line")
    p.keys("Return")
    check(titled(p, "^● notes.txt — proj") == wid, "typing marks notes.txt modified")
    p.keys("ctrl+s")
    check(titled(p, "^notes.txt — proj$") == wid, "saving clears the mark")
    check(notes_text() == "typed line\r\n" + NOTES, f"notes.txt holds the typed line in GB18030: {notes_text()!r}")
    check(all_crlf(notes), "every break of notes.txt is CRLF")
    shot(p, 4)

    # 5. A modified main.go: Ctrl+W asks; Escape keeps it, "不保存" closes it unwritten.
    check(second_start(p, "main.go") == 0, "the third second start ended with 0")
    check(titled(p, "^main.go — proj$") == wid, "main.go is active again")
    keyboard_to(p, wid)
    p.type("// not kept")
    p.keys("Return")
    check(titled(p, "^● main.go — proj") == wid, "typing marks main.go modified")
    p.keys("ctrl+w")
    question(p)
    p.screenshot(os.path.join(out_dir, "e2e_05_question.png"))
    p.keys("Escape")
    time.sleep(0.5)  # a close that went on would have happened by now
    check(titled(p, "^● main.go — proj") == wid, "Escape keeps the modified tab")
    keyboard_to(p, wid)
    p.keys("ctrl+w")
    question(p)
    p.keys("Tab", "Return")
    check(titled(p, "^notes.txt — proj$") == wid, "不保存 closed main.go")
    with open(main_go, encoding="utf-8") as f:
        check(f.read() == GO, "main.go is unchanged on disk")
    shot(p, 5)

    # 6. F11 twice: the requests to add and to remove full screen.
    keyboard_to(p, wid)
    p.keys("F11")
    check(state_request(p, wid, 1), f"no request to add full screen: {p.state_requests()}")
    shot(p, 6)
    p.keys("F11")
    check(state_request(p, wid, 0), f"no request to remove full screen: {p.state_requests()}")

    # 7. notes.txt edited again, a close request, Enter: save all and the end.
    keyboard_to(p, wid)
    p.type("more")
    check(titled(p, "^● notes.txt — proj") == wid, "typing marks notes.txt modified again")
    p.close(wid)
    question(p)
    shot(p, 7)
    p.keys("Return")
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after save all")
    check(notes_text() == "typed line\r\nmore" + NOTES, f"save all wrote notes.txt: {notes_text()!r}")
    check(all_crlf(notes), "notes.txt keeps its CRLF breaks")
left = notes_caret()
check(left == (1, 4), f"the session holds notes.txt's caret: {left}")

# 8. The next start with no argument comes back to the project and notes.txt.
with Program([program], home=home) as p:
    wid = titled(p, "^notes.txt — proj$")
    check(wid is not None, "the last workspace came back with notes.txt active")
    time.sleep(1)  # the carets come back half a second after the workspace opened
    shot(p, 8)
    p.close(wid)
    status = p.wait(limit=30)
    check(status == 0, f"exit status {status} after a close request")
check(notes_caret() == left, f"notes.txt's caret came back where it was left: {notes_caret()}")
shutil.rmtree(base, ignore_errors=True)
check.done()
