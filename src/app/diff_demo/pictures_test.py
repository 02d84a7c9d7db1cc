#!/usr/bin/python3
"""Shows two versions of a Go file in diff-demo, side by side and unified, and compares each
window with its committed picture.

usage: pictures_test.py DEMO TESTDATA OUTDIR
Run under xvfb-run. With KESTRAVA_UPDATE_GOLDEN=1 the pictures are written to the goldens.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
from ui_driver import check_golden  # noqa: E402

demo, data, outdir = sys.argv[1:4]


def settled(path, proc, limit=30):
    """Waits until the snapshot exists and has not been rewritten for a second."""
    end = time.time() + limit
    while time.time() < end:
        if proc.poll() is not None:
            sys.exit(f"diff-demo ended with status {proc.returncode}")
        if os.path.exists(path) and time.time() - os.stat(path).st_mtime > 1.0:
            return
        time.sleep(0.25)
    sys.exit(f"no settled snapshot in {path}")


problems = []
for name, flags in (("diff_demo_side.png", []), ("diff_demo_unified.png", ["--unified"])):
    out = os.path.join(outdir, name)
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen(
        [demo, *flags, "--snapshot", out, os.path.join(data, "shapes_old.go"), os.path.join(data, "shapes_new.go")],
        env=env,
    )
    try:
        settled(out, proc)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    problem = check_golden(out, os.path.join(data, name))
    if problem:
        problems.append(f"{name}: {problem}")

if problems:
    sys.exit("; ".join(problems))
print("both layouts match their pictures")
