#!/usr/bin/env python3
"""Checks the include graph of the editor's folders: no file includes a file of a higher
layer, no two units (a .h with its .cpp) include each other, and no headers include each
other in a circle. Every quoted include must be a path from SRC_DIR, since one relative to
the including file would escape the check. Usage: layers_test.py SRC_DIR (the folder that
holds editor/)."""
import os
import re
import sys

# Lowest first. The snapshot values sit below the syntax library, which reads them.
LAYERS = [
    ("editor/document/snapshot", 0), ("editor/document/line_endings", 0), ("editor/document/write_file", 0),
    ("editor/syntax", 1),
    ("editor/document", 2),
    ("editor/diffmodel", 3),
    ("editor/view", 4),
    ("editor/core", 5),
    ("editor/element", 6),
    ("editor/diffview", 7),
]
# Pairs of units that include each other on purpose: a part object the editor holds by value
# and that calls back into it, and the language table beside the type it lists.
ALLOWED_PAIRS = {
    ("editor/core/editor", "editor/core/text_input_client"),
    ("editor/syntax/language", "editor/syntax/languages_table"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<(editor/[^>]+)>)', re.M)


def rank(unit):
    best = None
    for prefix, r in LAYERS:
        if (unit == prefix or unit.startswith(prefix + "/")) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, r)
    return None if best is None else best[1]


def includes(src):
    """Every file under editor/ (relative to src) with the files it includes in quotes, and the
    editor files it includes in angle brackets."""
    out = {}
    for folder, _, names in os.walk(os.path.join(src, "editor")):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    out[os.path.relpath(path, src)] = [q or a for q, a in INCLUDE.findall(f.read())]
    return out


def unit(path):
    return os.path.splitext(path)[0]


def header_circle(graph):
    """A list of headers that include each other in a circle, or None."""
    state, stack = {}, []

    def visit(h):
        state[h] = 1
        stack.append(h)
        for g in graph.get(h, ()):
            if state.get(g) == 1:
                return stack[stack.index(g):] + [g]
            if g not in state and (found := visit(g)):
                return found
        stack.pop()
        state[h] = 2
        return None

    for h in sorted(graph):
        if h not in state and (found := visit(h)):
            return found
    return None


def main(src):
    files = includes(src)
    faults = []
    for path, incs in sorted(files.items()):
        if rank(unit(path)) is None:
            faults.append(f"{path}: in no layer")
            continue
        for inc in incs:
            if not os.path.isfile(os.path.join(src, inc)):
                faults.append(f"{path}: includes {inc}, which is no path from {src}")
            elif rank(unit(inc)) is not None and rank(unit(inc)) > rank(unit(path)):
                faults.append(f"{path}: includes {inc} of a higher layer")
    units = {}
    for path, incs in files.items():
        units.setdefault(unit(path), set()).update(unit(i) for i in incs if i in files and unit(i) != unit(path))
    for a in sorted(units):
        for b in sorted(units[a]):
            if a < b and a in units.get(b, ()) and (a, b) not in ALLOWED_PAIRS:
                faults.append(f"{a} and {b} include each other")
    headers = {p: [i for i in incs if i in files and i.endswith(".h")] for p, incs in files.items() if p.endswith(".h")}
    if circle := header_circle(headers):
        faults.append("headers in a circle: " + " -> ".join(circle))
    for f in faults:
        print(f)
    print(f"{len(files)} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
