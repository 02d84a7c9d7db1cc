#!/usr/bin/python3
"""A second start on an X display (under xvfb-run): the running workbench, covered by
another window, takes `kestrava FILE` from it, raises its window above the cover and names
the file in its title; the second start ends with 0. The screen is written to handover.png.

usage: instance_x_test.py KESTRAVA OUT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program  # noqa: E402
from Xlib import X, display as xdisplay  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
base = tempfile.mkdtemp(prefix="kestrava-instance-")
project = os.path.join(base, "proj")
other = os.path.join(base, "other")
os.makedirs(project)
os.makedirs(other)
main_go = os.path.join(other, "main.go")
with open(main_go, "w") as f:
    f.write('package main\n\nfunc main() {\n\tprintln("handed over")\n}\n')


def stacked_above(d, upper, lower):
    """Whether window upper is above window lower among the root's children."""
    order = [w.id for w in d.screen().root.query_tree().children]  # bottom to top
    return order.index(upper) > order.index(lower)


with Program([program, project]) as p:
    wid = p.window("^Kestrava — proj$")
    d = xdisplay.Display()
    screen = d.screen()
    cover = screen.root.create_window(0, 0, 1600, 1000, 0, screen.root_depth,
                                      background_pixel=screen.white_pixel)
    cover.set_wm_name("cover")
    cover.map()
    cover.configure(stack_mode=X.Above)
    d.sync()
    p.window("^cover$")
    check(stacked_above(d, cover.id, wid), "the cover lies over the workbench")

    second = subprocess.run([program, main_go], env=p.env, timeout=30)
    check(second.returncode == 0, f"the second start ended with {second.returncode}")
    named = p.window("^main.go — other$")
    check(named == wid, "the first instance's window names the handed-over file")
    attrs = d.create_resource_object("window", wid).get_attributes()
    check(attrs.map_state == X.IsViewable, "the workbench's window is mapped")
    end = time.time() + 30
    while not stacked_above(d, wid, cover.id) and time.time() < end:
        time.sleep(0.1)
    check(stacked_above(d, wid, cover.id), "the workbench's window was raised above the cover")
    time.sleep(1)  # the file's first frame
    p.screenshot(os.path.join(out_dir, "handover.png"))
    d.close()
check.done()
