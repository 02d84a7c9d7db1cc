#!/usr/bin/python3
"""Finds editor-demo's editor on the AT-SPI desktop by role and name, reads its text and
caret, types through xdotool and sees both change. Run by access_test.sh."""
import subprocess
import sys
import time

import pyatspi

NAME = "代码编辑器"


def find(node, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if node.name == NAME and node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            return node
        for child in node:
            found = find(child, depth + 1)
            if found:
                return found
    except Exception:  # nodes may vanish while they are walked
        return None
    return None


def editor(limit=30):
    end = time.time() + limit
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "editor-demo":
                node = find(app)
                if node:
                    return node
        time.sleep(0.5)
    sys.exit("the editor was not found on the accessibility desktop")


def state(node):
    text = node.queryText()
    return text.getText(0, -1), text.caretOffset


node = editor()
before, caret = state(node)
if "package shapes" not in before:
    sys.exit(f"unexpected text: {before[:60]!r}")
wid = subprocess.check_output(["xdotool", "search", "--sync", "--name", "sample.go"], timeout=30).split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
subprocess.run(["xdotool", "type", "--delay", "30", "ab"], check=True)
end = time.time() + 30
while time.time() < end:
    after, moved = state(node)
    if after != before and moved == caret + 2:
        print("text and caret followed the typing")
        sys.exit(0)
    time.sleep(0.25)
sys.exit(f"no change seen: caret {caret} -> {moved}, text {after[:40]!r}")
