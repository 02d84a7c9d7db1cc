"""The driver's golden-image rule and its masks, as one table (no display needed)."""
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_driver import differs, read_masks  # noqa: E402


def picture():
    """A 200 x 100 picture with some structure, so a shift shows."""
    im = Image.new("RGB", (200, 100), (30, 30, 30))
    for x in range(0, 200, 20):
        for y in range(100):
            im.putpixel((x, y), (220, 220, 220))
    return im


def one_pixel_off():
    im = picture()
    im.putpixel((5, 5), (230, 30, 30))  # 200 off in one channel
    return im


def shifted():
    im = Image.new("RGB", (200, 100), (30, 30, 30))
    im.paste(picture().crop((0, 0, 190, 100)), (10, 0))
    return im


def changed_box():
    im = picture()
    im.paste((255, 0, 0), (120, 40, 180, 80))
    return im


MASK = [(120, 40, 60, 40, "the clock in the status bar")]
CASES = [
    ("equal pictures", picture(), [], True),
    ("one pixel off by 200", one_pixel_off(), [], True),
    ("a shifted picture", shifted(), [], False),
    ("a changed rectangle", changed_box(), [], False),
    ("a changed rectangle under a mask", changed_box(), MASK, True),
    ("another size", Image.new("RGB", (200, 101)), [], False),
]

failed = 0
for name, other, masks, same in CASES:
    problem = differs(picture(), other, masks)
    if (problem is None) != same:
        failed += 1
        print(f"FAIL {name}: {problem or 'counted as equal'}")

with tempfile.TemporaryDirectory() as d:
    golden = os.path.join(d, "g.png")
    with open(golden + ".masks", "w", encoding="utf-8") as f:
        f.write("# x y width height reason\n120 40 60 40 the clock in the status bar\n\n")
    if read_masks(golden) != MASK:
        failed += 1
        print(f"FAIL masks read as {read_masks(golden)}")
    with open(golden + ".masks", "w", encoding="utf-8") as f:
        f.write("1 2 3 4\n")
    try:
        read_masks(golden)
        failed += 1
        print("FAIL a mask without a reason was taken")
    except ValueError:
        pass

total = len(CASES) + 2
print(f"{total - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
