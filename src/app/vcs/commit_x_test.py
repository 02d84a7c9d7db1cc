#!/usr/bin/python3
"""The commit dialog on an X display (under xvfb-run): a git workspace with a changed, a new,
a deleted and a staged file, its badges in the project tree and the branch in the status
bar; Ctrl+Enter opens the dialog, one row is unticked and a message typed, and the window is
compared with its golden image. Enter commits: the commit holds the ticked files only, the
unticked one stays staged, and the output panel reports the commit.

usage: commit_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden image instead of comparing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Window coordinates (1320 x 860): the tick of the dialog's last row («说明.md») and the
# message field.
TICK_NOTES = (388, 375)
MESSAGE = (660, 576)

top = tempfile.mkdtemp(prefix="kestrava-commit-")
ws = os.path.join(top, "仓库")
os.makedirs(os.path.join(ws, "pkg"))
# Only git's own settings go to the workbench: the driver's PATH without language servers stays,
# as in every other X test.
gitvars = dict(HOME=top, GIT_CONFIG_GLOBAL=os.path.join(top, "gitconfig"), GIT_CONFIG_NOSYSTEM="1",
               GIT_AUTHOR_NAME="Ann", GIT_AUTHOR_EMAIL="ann@example.org", GIT_COMMITTER_NAME="Ann",
               GIT_COMMITTER_EMAIL="ann@example.org")
gitenv = dict(os.environ, **gitvars)
with open(gitenv["GIT_CONFIG_GLOBAL"], "w") as f:
    f.write("[init]\n\tdefaultBranch = main\n[core]\n\tquotePath = false\n")


def git(*args):
    return subprocess.run(["git", "-C", ws, *args], check=True, capture_output=True, text=True, env=gitenv).stdout


def write(rel, text):
    with open(os.path.join(ws, rel), "w", encoding="utf-8") as f:
        f.write(text)


git("init", "-q")
write("main.go", "package main\n\nfunc main() {}\n")
write("old.go", "package main\n")
write("pkg/util.go", "package pkg\n")
git("add", ".")
git("commit", "-qm", "first")
write("main.go", "package main\n\nfunc main() { println(1) }\n")  # M
os.remove(os.path.join(ws, "old.go"))                                # D
write("pkg/new.go", "package pkg\n\nvar X = 1\n")                    # ??
write("说明.md", "# 说明\n")                                          # A, staged before
git("add", "说明.md")

with Program([program, ws], snapshot=os.path.join(out_dir, "commit_start.png"), env=gitvars) as p:
    wid = p.window("^Kestrava — 仓库$")
    time.sleep(1.0)  # the git state has arrived
    p.wait_snapshot()
    p.focus(wid)
    p.keys("ctrl+Return")
    time.sleep(0.5)
    p.click(wid, *TICK_NOTES)
    time.sleep(0.3)
    p.click(wid, *MESSAGE)  # the tick took the keyboard
    time.sleep(0.2)
    p.type("fix: print")
    time.sleep(0.3)
    start = time.time()
    time.sleep(0.8)
    p.keys("End")  # a frame after the typing's last, so the snapshot is taken once it settled
    kept = os.path.join(out_dir, "commit_dialog.png")
    shutil.copyfile(p.wait_snapshot(start), kept)
    wrong = check_golden(kept, os.path.join(testdata, "commit_dialog.png"))
    check(wrong is None, f"commit_dialog.png: {wrong}")
    p.keys("Return")
    deadline = time.time() + 20
    while git("log", "-1", "--format=%s").strip() != "fix: print" and time.time() < deadline:
        time.sleep(0.2)
    check(git("log", "-1", "--format=%s").strip() == "fix: print", "the commit was made with the typed message")
    files = sorted(git("show", "--name-only", "--format=", "HEAD").split())
    check(files == ["main.go", "old.go", "pkg/new.go"], f"the commit holds {files}")
    status = git("status", "--porcelain")
    check(status == "A  说明.md\n", f"the unticked file stays staged: {status!r}")
    time.sleep(1.0)  # the output panel and the refreshed state are painted
    p.screenshot(os.path.join(out_dir, "commit_done.png"))
shutil.rmtree(top, ignore_errors=True)
check.done()
