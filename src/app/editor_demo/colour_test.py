#!/usr/bin/python3
"""Opens a Go file in editor-demo on an X display, sends no input, and waits until the
window's picture shows token colours.

usage: colour_test.py DEMO SAMPLE OUT
Run under xvfb-run. The demo rewrites OUT whenever its painting settles; the deadline only
guards against a hang.
"""
import os
import subprocess
import sys
import time

from PIL import Image

demo, sample, out = sys.argv[1:4]


def coloured_pixels(path):
    """Pixels of a clearly saturated colour: token colours, never the plain text, the
    background, the gutter or the caret."""
    img = Image.open(path).convert("RGB")
    return sum(1 for r, g, b in img.getdata() if max(r, g, b) - min(r, g, b) > 80)


if os.path.exists(out):
    os.remove(out)
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
proc = subprocess.Popen([demo, "--snapshot", out, sample], env=env)
found = 0
try:
    end = time.time() + 60
    while time.time() < end:
        if os.path.exists(out):
            try:
                found = coloured_pixels(out)
            except OSError:
                found = 0  # a picture being replaced
            if found > 500:
                break
        time.sleep(0.25)
finally:
    proc.terminate()
    proc.wait(timeout=10)

if found <= 500:
    sys.exit(f"{out} shows no token colours ({found} coloured pixels) without input")
print(f"token colours without input: {found} coloured pixels")
