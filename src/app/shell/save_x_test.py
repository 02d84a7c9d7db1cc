#!/usr/bin/python3
"""A GB18030 file with CRLF breaks edited in the workbench (under xvfb-run) and saved with
Ctrl+S: the file stays GB18030 with CRLF breaks and holds the typed line, and the title
loses its modified mark.

usage: save_x_test.py KESTRAVA OUT_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program  # noqa: E402

program, out_dir = sys.argv[1:3]
check = Checks()
project = os.path.join(tempfile.mkdtemp(prefix="kestrava-save-"), "proj")
os.makedirs(project)
main_go = os.path.join(project, "main.go")
text = "package main\r\n\r\n// 你好，世界\r\nfunc main() {}\r\n"
with open(main_go, "wb") as f:
    f.write(text.encode("gb18030"))


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True).stdout


with Program([program, main_go]) as p:
    wid = p.window("^main.go — proj$")
    p.focus(wid)
    p.type("var typed = 1")
    p.keys("Return")
    check(p.window("^● main.go — proj") == wid, "typing marks the file modified")
    p.keys("ctrl+s")
    check(p.window("^main.go — proj$") == wid, "saving clears the mark")
    p.screenshot(os.path.join(out_dir, "saved.png"))

decoded = run("iconv", "-f", "GB18030", "-t", "UTF-8", main_go).decode("utf-8")
check(decoded == "var typed = 1\r\n" + text, f"the file holds the typed line in GB18030: {decoded!r}")
dump = run("od", "-An", "-c", "-w1048576", main_go).decode()  # one line: no break splits a pair
check(dump.count("\\r  \\n") == 5 and "\\n" not in dump.replace("\\r  \\n", ""),
      "every break is CRLF:\n" + dump)
check.done()
