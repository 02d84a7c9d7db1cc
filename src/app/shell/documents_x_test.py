#!/usr/bin/python3
"""The workbench opened on a Go file of a project (under xvfb-run): the title names the
file and its workspace, typing marks it modified, and the window's picture is written.

usage: documents_x_test.py KESTRAVA OUT_DIR
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, blank  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
project = os.path.join(tempfile.mkdtemp(prefix="kestrava-docs-"), "proj")
os.makedirs(project)
main_go = os.path.join(project, "main.go")
with open(main_go, "w") as f:
    f.write('package main\n\nimport "fmt"\n\nfunc main() {\n\tfmt.Println("你好")\n}\n')

snapshot = os.path.join(out_dir, "documents.png")
with Program([program, main_go], snapshot=snapshot) as p:
    wid = p.window("^main.go — proj$")
    picture = p.wait_snapshot()
    check(not blank(picture), "the picture is not blank")
    p.focus(wid)
    p.type("// typed\n")
    modified = p.window("^● main.go — proj")
    check(modified == wid, "the title marks the file modified")
    with open(main_go) as f:
        check("typed" not in f.read(), "typing does not write the file")
check.done()
