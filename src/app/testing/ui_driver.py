"""Drives a program's window on an X display (run under xvfb-run), for the X tests.

    from ui_driver import Program, differs, check_golden

No window manager runs under Xvfb, so the driver does the few things one would: it sends
close requests (WM_DELETE_WINDOW) and reads the _NET_WM_STATE requests a program sends to
the root window. Tests check what a program asks for, never what a window manager does.
"""
import os
import shutil
import sys
import subprocess
import tempfile
import threading
import time

from PIL import Image, ImageChops, ImageGrab
from Xlib import X, display as xdisplay, protocol


def bind_keysyms(text):
    """Binds every character of text that no key produces to a key code without keysyms,
    for the rest of the X session; answers whether the map changed."""
    d = xdisplay.Display()
    first = d.display.info.min_keycode
    count = d.display.info.max_keycode - first + 1
    table = d.get_keyboard_mapping(first, count)
    have = {sym for row in table for sym in row if sym}
    spare = [first + i for i, row in enumerate(table) if not any(row)]
    changed = False
    for ch in dict.fromkeys(text):
        sym = ord(ch) if ord(ch) < 0x100 else 0x01000000 | ord(ch)
        if sym in have or ch.isspace() or not spare:
            continue
        code = spare.pop()
        d.change_keyboard_mapping(code, [(sym, sym)])
        have.add(sym)
        changed = True
    d.sync()
    d.close()
    return changed


def xdo(*args, timeout=30):
    """Runs xdotool; answers its output."""
    return subprocess.run(["xdotool", *args], check=True, timeout=timeout,
                          capture_output=True, text=True).stdout


# The commands of the language-server table: no X test starts a real server, so that what
# the window shows does not depend on how fast one starts.
SERVERS = {"gopls", "typescript-language-server", "intelephense", "phpactor", "pyright-langserver",
           "rust-analyzer"}


def path_without_servers(home):
    """A folder under home holding a link to every program on PATH but the language servers
    (the first of each name, as PATH finds it), for use as the whole PATH."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder, exist_ok=True)
    for d in os.environ.get("PATH", "").split(os.pathsep):
        if not os.path.isabs(d) or not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            link = os.path.join(folder, name)
            target = os.path.join(d, name)
            if name in SERVERS or os.path.lexists(link) or not os.access(target, os.X_OK):
                continue
            os.symlink(target, link)
    return folder


class Program:
    """A program started with fresh XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and
    XDG_RUNTIME_DIR folders (so it never hands over to a workbench outside the test), a PATH
    on which no language server is found and, when `snapshot` is given, --snapshot SNAPSHOT
    before its arguments. `env` is its whole environment, for a second start of the same
    instance."""

    def __init__(self, argv, snapshot=None, env=None, home=None):
        self.home = home or tempfile.mkdtemp(prefix="kestrava-ui-")
        self._own_home = home is None
        self.snapshot = snapshot
        e = dict(os.environ, QT_QPA_PLATFORM="xcb")
        for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_DATA_HOME", "data")):
            e[var] = os.path.join(self.home, sub)
            os.makedirs(e[var], exist_ok=True)
        e["XDG_RUNTIME_DIR"] = os.path.join(self.home, "run")
        os.makedirs(e["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        e["PATH"] = path_without_servers(self.home)
        e.update(env or {})
        self.env = e
        if snapshot and os.path.exists(snapshot):
            os.remove(snapshot)
        args = [argv[0]] + (["--snapshot", snapshot] if snapshot else []) + list(argv[1:])
        self._states = []
        self._watch = threading.Thread(target=self._read_state_requests, daemon=True)
        self._ready = threading.Event()
        self._watch.start()
        self._ready.wait(10)
        self.proc = subprocess.Popen(args, env=e)

    def wait_snapshot(self, written_after=0.0, limit=30):
        """Waits for the picture written after the given time; answers its path."""
        end = time.time() + limit
        while time.time() < end:
            if os.path.exists(self.snapshot) and os.stat(self.snapshot).st_mtime > written_after:
                return self.snapshot
            if self.proc.poll() is not None:
                raise AssertionError(f"the program ended with {self.proc.returncode} before its snapshot")
            time.sleep(0.1)
        raise AssertionError(f"no snapshot in {self.snapshot}")

    def window(self, name):
        """The id of the first shown window whose name matches the pattern (waits for it).
        xdotool matches names without regard to case, and Qt keeps a hidden 1x1 window
        named after the program, so only mapped windows count."""
        out = xdo("search", "--sync", "--onlyvisible", "--name", name)
        return int(out.split()[0])

    def geometry(self, wid):
        """(width, height) of the window."""
        out = xdo("getwindowgeometry", str(wid))
        size = [l for l in out.splitlines() if "Geometry:" in l][0].split()[-1]
        w, h = size.split("x")
        return int(w), int(h)

    def focus(self, wid):
        """Gives the window the keyboard."""
        xdo("windowfocus", "--sync", str(wid))

    def keys(self, *keys, delay=50):
        xdo("key", "--delay", str(delay), *keys)

    def type(self, text, delay=30):
        """Types the text. Characters the keyboard map lacks are bound to spare key codes
        first and the program is given time to read the new map: left to xdotool, each
        one is bound only while it is typed, and a loaded program that reads its key
        after the binding is undone gets no character at all."""
        if bind_keysyms(text):
            time.sleep(0.5)
        xdo("type", "--delay", str(delay), "--", text)  # "--": a text may begin with "-"

    def click(self, wid, x, y, button=1):
        """A click at (x, y) inside the window."""
        xdo("mousemove", "--sync", "--window", str(wid), str(x), str(y))
        xdo("click", str(button))

    def close(self, wid):
        """A close request as a window manager sends it: WM_DELETE_WINDOW."""
        d = xdisplay.Display()
        w = d.create_resource_object("window", wid)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        ev = protocol.event.ClientMessage(window=w, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(ev, event_mask=X.NoEventMask)
        d.sync()  # a round trip: the server has taken the event before the connection goes
        d.close()

    def state_requests(self):
        """The _NET_WM_STATE client messages sent to the root window so far, each as
        (window id, action, [state atom names]): action 0 remove, 1 add, 2 toggle."""
        return list(self._states)

    def screenshot(self, path):
        """The whole screen, written to path."""
        ImageGrab.grab(xdisplay=os.environ.get("DISPLAY")).save(path)
        return path

    def children(self, name):
        """The ids of the program's child processes of that name."""
        out = subprocess.run(["pgrep", "-P", str(self.proc.pid), "-x", name], capture_output=True, text=True)
        return out.stdout.split()

    def wait_child_ended(self, name, shows=30, limit=300):
        """Waits until a child process of that name has run and ended: first for it to show
        (at most `shows` seconds, as it may have come and gone between two looks; 0 for one
        known to be started already), then for its end. Answers the last time it was seen
        running (0 when never): what its end brings is painted after that."""
        seen = 0.0
        end = time.time() + shows
        while True:
            now = time.time()
            if self.children(name):
                seen = now
                break
            if now >= end:
                break
            time.sleep(0.05)
        end = time.time() + limit
        while seen:
            now = time.time()
            if not self.children(name):
                return seen
            if now > end:
                raise AssertionError(f"{name} still runs after {limit} s")
            seen = now
            time.sleep(0.1)
        return seen

    def wait(self, limit=20):
        """Waits for the program's end; answers its exit status."""
        return self.proc.wait(timeout=limit)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self._own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def _read_state_requests(self):
        # Notify masks on the root see the client messages sent for a window manager
        # without taking that role (which would stop windows from mapping). Qt sends its
        # state requests with the structure-notify mask, others with substructure-notify.
        d = xdisplay.Display()
        root = d.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        state = d.intern_atom("_NET_WM_STATE")
        d.sync()
        self._ready.set()
        while True:
            ev = d.next_event()
            if ev.type == X.ClientMessage and ev.client_type == state:
                fmt, data = ev.data
                names = [d.get_atom_name(a) for a in data[1:3] if a]
                self._states.append((ev.window.id, data[0], names))


def read_masks(golden):
    """The rectangles a golden image ignores, from GOLDEN.masks beside it: one per line,
    "x y width height reason"; "#" starts a comment. Every mask must say why."""
    path = golden + ".masks"
    masks = []
    if not os.path.exists(path):
        return masks
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 4)
            if len(parts) < 5:
                raise ValueError(f"{path}:{n}: x y width height and a reason are needed")
            x, y, w, h = (int(p) for p in parts[:4])
            masks.append((x, y, w, h, parts[4]))
    return masks


def differs(a, b, masks=()):
    """The golden-image rule: mean channel difference at most 1 and at most 0.5 % of the
    pixels off by more than 64 in any channel, outside the masked rectangles. Answers what
    is wrong, or None when the pictures count as equal."""
    if a.size != b.size:
        return f"size {a.size} != {b.size}"
    a, b = a.convert("RGBA"), b.convert("RGBA")
    for x, y, w, h, _ in masks:
        blank = Image.new("RGBA", (w, h))
        a.paste(blank, (x, y))
        b.paste(blank, (x, y))
    data = list(ImageChops.difference(a, b).getdata())
    mean = sum(sum(px) for px in data) / (len(data) * 4)
    far = sum(1 for px in data if max(px) > 64)
    if mean > 1 or far > len(data) * 0.005:
        return f"mean channel difference {mean:.3f}, {far} of {len(data)} pixels far off"
    return None


def check_golden(picture, golden):
    """Compares the picture with the golden beside its masks; with KESTRAVA_UPDATE_GOLDEN=1
    writes the golden instead. Answers what is wrong, or None."""
    if os.environ.get("KESTRAVA_UPDATE_GOLDEN") == "1":
        shutil.copyfile(picture, golden)
        print(f"wrote {golden}")
        return None
    return differs(Image.open(picture), Image.open(golden), read_masks(golden))


def blank(picture):
    """True when every pixel of the picture has one colour."""
    lo, hi = zip(*Image.open(picture).convert("RGB").getextrema())
    return lo == hi


class Checks:
    """Collects failed checks of an X test and ends it with the plain summary line."""

    def __init__(self):
        self.passed, self.failed = 0, 0

    def __call__(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {what}")

    def done(self):
        print(f"{self.passed} passed, {self.failed} failed")
        sys.exit(1 if self.failed else 0)
