#!/usr/bin/python3
"""The git diff view and the local history in vcs-demo on an X display (under xvfb-run):
shapes.go changed in the working tree against HEAD; its local history with three snapshots
at fixed times on a past day; a click on the second row; then "恢复这条", after which the view
is closed and the editor shows the restored text. Each window is compared with its golden
image; the demo's --out text must then be the snapshot's text while the file on disk is
unchanged.

usage: vcs_views_x_test.py VCS_DEMO GOLDEN_DIR OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import filecmp
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "testing"))
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, golden_dir, out_dir = sys.argv[1:4]
data = os.path.join(here, "testdata")
check = Checks()

# Window coordinates (1200 x 760): the second row of the list and the restore button.
SECOND_ROW = (170, 143)
RESTORE = (290, 58)
DAY = 1767603600000  # 2026-01-05 09:00:00 UTC

top = tempfile.mkdtemp(prefix="kestrava-vcs-")
ws = os.path.join(top, "ws")
os.makedirs(ws)
env = dict(HOME=top, TZ="UTC", GIT_CONFIG_GLOBAL=os.path.join(top, "gitconfig"), GIT_CONFIG_NOSYSTEM="1",
           GIT_AUTHOR_NAME="Ann", GIT_AUTHOR_EMAIL="ann@example.org", GIT_COMMITTER_NAME="Ann",
           GIT_COMMITTER_EMAIL="ann@example.org")
with open(env["GIT_CONFIG_GLOBAL"], "w") as f:
    f.write("[init]\n\tdefaultBranch = main\n")
target = os.path.join(ws, "shapes.go")


def read(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


def commit(source, subject, minute):
    with open(target, "wb") as f:
        f.write(read(source))
    when = f"{DAY // 1000 + 60 * minute} +0000"
    genv = dict(os.environ, **env, GIT_AUTHOR_DATE=when, GIT_COMMITTER_DATE=when)
    for args in (["add", "-A"], ["commit", "-qm", subject]):
        subprocess.run(["git", "-C", ws, *args], check=True, env=genv)


subprocess.run(["git", "-C", ws, "init", "-q"], check=True, env=dict(os.environ, **env))
commit("shapes_v1.go", "add shapes", 0)
commit("shapes_v3.go", "explain the square", 1)
shutil.copyfile(os.path.join(data, "shapes_work.go"), target)


def settled(p, name, after):
    """The snapshot of a second after the first one written after the time, kept under name
    (an editor's blinking caret keeps rewriting it)."""
    p.wait_snapshot(after)
    time.sleep(1.0)
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.snapshot, kept)
    return kept


def matches(picture, name):
    wrong = check_golden(picture, os.path.join(golden_dir, name))
    check(wrong is None, f"{name}: {wrong}")


# The git diff of the working tree's shapes.go.
with Program([program, ws, target, "--diff"], snapshot=os.path.join(out_dir, "vcs_diff_start.png"), env=env) as p:
    p.window("^vcs-demo")
    matches(settled(p, "vcs_git_diff.png", 0), "vcs_git_diff.png")


def snapshot(config, path, text, when, reason, dirty):
    """Stores a snapshot as the local history keeps it: the bytes under their hash in the
    path's folder, and an entry in the folder's index."""
    folder = os.path.join(config, "kestrava", "history", hashlib.sha1(path.encode()).hexdigest()[:12])
    os.makedirs(folder, exist_ok=True)
    digest = hashlib.sha1(text).hexdigest()[:24]
    with open(os.path.join(folder, digest + ".snap"), "wb") as f:
        f.write(text)
    index = os.path.join(folder, "index.json")
    entries = json.load(open(index))["entries"] if os.path.exists(index) else []
    entries.append(dict(time=when, hash=digest, size=len(text), reason=reason, dirty=dirty))
    with open(index, "w") as f:
        json.dump(dict(path=path, entries=entries), f, indent=2)


home = tempfile.mkdtemp(prefix="kestrava-ui-")
config = os.path.join(home, "config")
snapshot(config, target, read("shapes_v1.go"), DAY + 10 * 60000, "auto", False)
snapshot(config, target, read("shapes_v2.go"), DAY + 20 * 60000, "close", True)
snapshot(config, target, read("shapes_v3.go"), DAY + 30 * 60000, "save", False)
disk = os.path.join(top, "disk.go")
shutil.copyfile(target, disk)
out = os.path.join(top, "out.go")

with Program([program, ws, target, "--local", "--out", out], snapshot=os.path.join(out_dir, "vcs_local_start.png"),
             env=env, home=home) as p:
    wid = p.window("^vcs-demo")
    matches(settled(p, "vcs_history.png", 0), "vcs_history.png")
    start = time.time()
    time.sleep(0.1)
    p.click(wid, *SECOND_ROW)
    matches(settled(p, "vcs_history_second.png", start), "vcs_history_second.png")
    start = time.time()
    time.sleep(0.1)
    p.click(wid, *RESTORE)
    matches(settled(p, "vcs_restored.png", start), "vcs_restored.png")
    check(os.path.exists(out) and open(out, "rb").read() == read("shapes_v2.go"),
          "the restored document holds the second snapshot's text")
check(filecmp.cmp(disk, target, shallow=False), "the file on disk is unchanged")
shutil.rmtree(home, ignore_errors=True)
shutil.rmtree(top, ignore_errors=True)
check.done()
