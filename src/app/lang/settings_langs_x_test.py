#!/usr/bin/python3
"""The PHP page of the settings dialog on an X display (under xvfb-run): Ctrl+, over a
workspace whose PHP choice is a stand-in interpreter in a folder "php-8.2.12", the
Languages group opened and its PHP entry chosen, against a golden image. The folders sit at
a fixed place, so that the interpreter's path in the picture is always the same.

usage: settings_langs_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import hashlib
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from ui_driver import Checks, Program, check_golden  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()

# Where the navigation's entries sit in the 1320 x 860 window (the dialog is centred).
GROUP = (370, 407)
PHP_ENTRY = (370, 492)

top = "/tmp/kestrava-settings-php"
shutil.rmtree(top, ignore_errors=True)
ws = os.path.join(top, "ws")
os.makedirs(ws)
with open(os.path.join(ws, "index.php"), "w") as f:
    f.write("<?php echo 1;\n")
php_dir = os.path.join(top, "php-8.2.12")
os.makedirs(php_dir)
php = os.path.join(php_dir, "php")
with open(php, "w") as f:
    f.write("#!/bin/sh\necho 8.2.12\n")
os.chmod(php, 0o755)
home = os.path.join(top, "home")
config = os.path.join(home, "config", "kestrava")
os.makedirs(config)
with open(os.path.join(config, "settings.json"), "w", encoding="utf-8") as f:
    f.write('{\n  "language": "en"\n}\n')
digest = hashlib.sha1(ws.encode()).hexdigest()[:12]
with open(os.path.join(config, f"php-{digest}.json"), "w") as f:
    json.dump({"exe": php}, f, indent=2)


def step(p, what, settle=0.6):
    """Runs what, then answers the picture painted after it."""
    t = time.time()
    what()
    time.sleep(settle)
    return p.wait_snapshot(t)


# HOME too: no server in a real ~/.cargo/bin or ~/go/bin may colour a dot.
with Program([program, ws], snapshot=os.path.join(out_dir, "settings_langs_snapshot.png"), home=home,
             env={"HOME": home}) as p:
    wid = p.window("^Kestrava — ws$")
    p.wait_snapshot()
    p.focus(wid)
    time.sleep(0.5)
    step(p, lambda: p.keys("ctrl+comma"))
    step(p, lambda: p.click(wid, *GROUP))
    picture = step(p, lambda: p.click(wid, *PHP_ENTRY), settle=1.5)
    kept = os.path.join(out_dir, "settings_langs_php.png")
    shutil.copyfile(picture, kept)
    wrong = check_golden(kept, os.path.join(testdata, "settings_langs_php.png"))
    check(wrong is None, f"settings_langs_php.png: {wrong}")
shutil.rmtree(top, ignore_errors=True)
check.done()
