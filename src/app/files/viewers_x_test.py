#!/usr/bin/python3
"""The viewers and the breadcrumb on an X display (under xvfb-run): a workspace with an
800 × 600 PNG, a WebP, an SVG, a Markdown file with a table and Go code, a PDF header, a
20-byte binary and cmd/tool/main.go. Each file is opened by a second start (the hand-over
to the running workbench); the picture at fit, the rendered Markdown, the PDF's
information page and the breadcrumb of main.go are each compared with a golden image.

usage: viewers_x_test.py KESTRAVA TESTDATA OUT_DIR

Set KESTRAVA_UPDATE_GOLDEN=1 to write the golden images instead of comparing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
from PIL import Image, ImageDraw  # noqa: E402
from ui_driver import Checks, Program, blank, check_golden, xdo  # noqa: E402

program, testdata, out_dir = sys.argv[1:4]
check = Checks()
AWAY = (150, 600)  # the sidebar's empty part: no hover, no tooltip

MARKDOWN = """# Kestrava 说明 🚀

A **fast** editor with *emphasis*, ~~old~~ text, `code spans` and a [link](https://go.dev).

## 表格

| Name | 数量 | Price |
|:-----|:---:|------:|
| apple 苹果 | 3 | 1.50 |
| 🍐 pear | 12 | 0.75 |

- [x] tables
- [ ] images
  - nested item
    1. first
    2. second

> A quote with *style*.

```go
package main

import "fmt"

func main() {
	fmt.Println("你好, world") // greet
}
```

<div align="center">raw <b>html</b></div>

---

Last line.
"""

SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200">
  <rect x="10" y="10" width="300" height="180" rx="20" fill="#2e7dd7"/>
  <circle cx="160" cy="100" r="60" fill="#f5c518"/>
</svg>
"""


def picture(path, size, fmt):
    """A drawn test picture: bands of colour with a circle and a frame."""
    w, h = size
    img = Image.new("RGB", size, (250, 250, 250))
    d = ImageDraw.Draw(img)
    for i, c in enumerate([(220, 60, 60), (60, 170, 80), (50, 90, 210), (240, 190, 40)]):
        d.rectangle([i * w // 4, 0, (i + 1) * w // 4 - 1, h // 3], fill=c)
    d.ellipse([w // 2 - h // 4, h // 2 - h // 4 + h // 8, w // 2 + h // 4, h // 2 + h // 4 + h // 8], fill=(30, 30, 30))
    d.rectangle([0, 0, w - 1, h - 1], outline=(0, 0, 0), width=4)
    img.save(path, fmt)


def fixture():
    ws = os.path.join(tempfile.mkdtemp(prefix="kestrava-viewers-"), "viewers")
    os.makedirs(os.path.join(ws, "cmd", "tool"))
    picture(os.path.join(ws, "photo.png"), (800, 600), "PNG")
    picture(os.path.join(ws, "small.webp"), (240, 160), "WEBP")
    with open(os.path.join(ws, "logo.svg"), "w", encoding="utf-8") as f:
        f.write(SVG)
    with open(os.path.join(ws, "README.md"), "w", encoding="utf-8") as f:
        f.write(MARKDOWN)
    with open(os.path.join(ws, "doc.pdf"), "wb") as f:
        f.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n")
    with open(os.path.join(ws, "blob.bin"), "wb") as f:
        f.write(bytes(range(0, 200, 10)))
    with open(os.path.join(ws, "cmd", "tool", "main.go"), "w", encoding="utf-8") as f:
        f.write('package main\n\nfunc main() {\n\tprintln("tool")\n}\n')
    return ws


def hand_over(p, path):
    """Opens path by a second start and waits for the window's title to name it."""
    p.handed = time.time()
    second = subprocess.run([program, path], env=p.env, timeout=30)
    check(second.returncode == 0, f"the second start for {os.path.basename(path)} ended with {second.returncode}")
    return p.window("^" + os.path.basename(path).replace(".", r"\.") + " — viewers$")


def settled(p, wid, name):
    """The painting once at rest, kept in the build folder as name and compared with its golden.
    Any frame since the hand-over counts: the last one may come before the pointer moves, and
    a pointer already at rest makes none."""
    start = p.handed
    # No --sync: xdotool waits for a motion that never comes when the pointer is there already.
    xdo("mousemove", "--window", str(wid), *map(str, AWAY))
    time.sleep(0.8)
    kept = os.path.join(out_dir, name)
    shutil.copyfile(p.wait_snapshot(start, limit=90), kept)
    check(not blank(kept), f"{name} shows something")
    wrong = check_golden(kept, os.path.join(testdata, name))
    check(wrong is None, f"{name}: {wrong}")
    return kept


ws = fixture()
with Program([program, ws], snapshot=os.path.join(out_dir, "viewers_start.png")) as p:
    p.window("^Kestrava — viewers$")
    p.wait_snapshot(limit=90)  # a loaded machine may take long for the first frame

    wid = hand_over(p, os.path.join(ws, "photo.png"))
    settled(p, wid, "viewer_picture.png")

    for name in ("small.webp", "logo.svg", "blob.bin"):
        wid = hand_over(p, os.path.join(ws, name))
        time.sleep(0.5)
        p.screenshot(os.path.join(out_dir, "viewer_" + name.replace(".", "_") + ".png"))

    wid = hand_over(p, os.path.join(ws, "README.md"))
    time.sleep(0.5)
    p.focus(wid)
    p.keys("ctrl+shift+v")  # the rendered form
    settled(p, wid, "viewer_markdown.png")

    wid = hand_over(p, os.path.join(ws, "doc.pdf"))
    settled(p, wid, "viewer_info.png")

    wid = hand_over(p, os.path.join(ws, "cmd", "tool", "main.go"))
    settled(p, wid, "breadcrumb.png")
    p.close(wid)
    check(p.wait(limit=30) == 0, "the workbench ends when asked to close")
shutil.rmtree(os.path.dirname(ws), ignore_errors=True)
check.done()
