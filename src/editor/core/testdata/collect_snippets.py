#!/usr/bin/env python3
"""Collects the snippet strings gopls sends with completion items and writes each with an
independent reading of the snippet grammar to lsp_snippets.txt (beside this script).

Usage: collect_snippets.py [OUT]

A small LSP client on the standard library: it starts `gopls serve` in a temporary Go
module, opens a few files and asks for completions (snippet support, placeholders on) at the
places marked with "@@" in the fixtures below. Nothing reaches the network (GOPROXY=off).
"""
import json
import os
import subprocess
import sys
import tempfile

FIXTURES = {
    "main.go": '''package main

import (
\t"fmt"
\t"os"
\t"strings"
)

type point struct {
\tX, Y int
\tName string
}

func (p point) Dist(q point, scale float64) float64 { return 0 }

func helper(a int, b string, rest ...any) (int, error) { return 0, nil }

func main() {
\tfmt.@@
\tstrings.@@
\tos.@@
\tp := point{@@}
\tvar q point = poi@@
\t_ = q
\tvar pts []point = []poi@@
\t_ = pts
\tp.@@
\thel@@
\tvar m map[string]int
\tm = make@@
\t_ = m
}
''',
    "more.go": '''package main

import (
\t"bytes"
\t"sort"
\t"strconv"
)

func more() {
\tbytes.@@
\tsort.@@
\tstrconv.@@
\tfor@@
}
''',
}


def independent_reading(s):
    """The snippet grammar read once more, by its own rules: returns (text, fields) or ('error', byte)."""
    try:
        s.encode("utf-8")
    except UnicodeEncodeError:
        return ("error", "utf8")
    s = s.replace("\r\n", "\n").replace("\r", "\n")
    b = s.encode("utf-8")
    pieces = []  # ('lit', bytes) or ('field', id)
    texts = {}
    i = 0
    n = len(b)

    def lit(x):
        if pieces and pieces[-1][0] == "lit":
            pieces[-1] = ("lit", pieces[-1][1] + x)
        else:
            pieces.append(("lit", x))

    while i < n:
        c = b[i:i + 1]
        if c == b"\\" and i + 1 < n and b[i + 1:i + 2] in (b"$", b"}", b"\\"):
            lit(b[i + 1:i + 2])
            i += 2
            continue
        if c != b"$":
            lit(c)
            i += 1
            continue
        at = i
        j = i + 1
        braced = j < n and b[j:j + 1] == b"{"
        if braced:
            j += 1
        d = j
        while j < n and b[j:j + 1].isdigit():
            j += 1
        if j == d:
            nxt = b[j:j + 1]
            if braced or (nxt and (nxt.isalpha() or nxt == b"_")):
                return ("error", at)
            lit(b"$")
            i = at + 1
            continue
        num = int(b[d:j])
        if num > 2147483647:
            return ("error", at)
        if braced:
            if j < n and b[j:j + 1] == b":":
                j += 1
                t = b""
                while j < n and b[j:j + 1] != b"}":
                    if b[j:j + 1] == b"\\" and j + 1 < n and b[j + 1:j + 2] in (b"$", b"}", b"\\"):
                        t += b[j + 1:j + 2]
                        j += 2
                        continue
                    if b[j:j + 1] == b"$":
                        return ("error", j)
                    t += b[j:j + 1]
                    j += 1
                if num in texts and texts[num] != t:
                    return ("error", at)
                texts.setdefault(num, t)
            if j >= n or b[j:j + 1] != b"}":
                return ("error", at)
            j += 1
        pieces.append(("field", num))
        i = j
    text = b""
    fields = []
    for kind, v in pieces:
        if kind == "lit":
            text += v
            continue
        start = len(text)
        text += texts.get(v, b"")
        f = (v, start, len(text))
        if f not in fields:
            fields.append(f)
    if not any(f[0] == 0 for f in fields):
        fields.append((0, len(text), len(text)))
    return (text.decode("utf-8"), fields)


def escape(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


class Client:
    def __init__(self, root):
        env = dict(os.environ, GOPATH=os.path.join(root, "gopath"), GOCACHE=os.path.join(root, "cache"),
                   GOPROXY="off", GOFLAGS="-mod=mod", HOME=root)
        self.p = subprocess.Popen(["gopls", "serve"], cwd=root, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.next = 0

    def send(self, msg):
        data = json.dumps(msg).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(data) + data)
        self.p.stdin.flush()

    def read(self):
        length = 0
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise EOFError("gopls closed its output")
            if line in (b"\r\n", b"\n"):
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        return json.loads(self.p.stdout.read(length))

    def request(self, method, params):
        self.next += 1
        rid = self.next
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        while True:
            msg = self.read()
            if "method" in msg and "id" in msg:  # a request of the server
                result = None
                if msg["method"] == "workspace/configuration":
                    result = [{"usePlaceholders": True} for _ in msg["params"].get("items", [])]
                self.send({"jsonrpc": "2.0", "id": msg["id"], "result": result})
            elif msg.get("id") == rid:
                return msg.get("result")

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})


def collect():
    snippets = []
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "go.mod"), "w") as f:
            f.write("module example.com/snippets\n\ngo 1.19\n")
        places = {}
        for name, body in FIXTURES.items():
            text, marks, pos = "", [], 0
            for part in body.split("@@"):
                text += part
                marks.append(len(text))
            marks.pop()
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
            places[name] = (text, marks)
        c = Client(root)
        uri = "file://" + root
        c.request("initialize", {
            "processId": os.getpid(), "rootUri": uri,
            "workspaceFolders": [{"uri": uri, "name": "snippets"}],
            "initializationOptions": {"usePlaceholders": True},
            "capabilities": {"textDocument": {"completion": {"completionItem": {"snippetSupport": True}}},
                             "workspace": {"configuration": True}},
        })
        c.notify("initialized", {})
        for name, (text, marks) in places.items():
            furi = uri + "/" + name
            c.notify("textDocument/didOpen", {"textDocument": {"uri": furi, "languageId": "go", "version": 1,
                                                               "text": text}})
            for m in marks:
                line = text.count("\n", 0, m)
                col = m - (text.rfind("\n", 0, m) + 1)
                res = c.request("textDocument/completion", {"textDocument": {"uri": furi},
                                                            "position": {"line": line, "character": col}})
                items = res.get("items", []) if isinstance(res, dict) else (res or [])
                for it in items:
                    if it.get("insertTextFormat") != 2:
                        continue
                    s = (it.get("textEdit") or {}).get("newText") or it.get("insertText")
                    if s and "$" in s and s not in snippets:
                        snippets.append(s)
        c.request("shutdown", None)
        c.notify("exit", None)
        c.p.wait(timeout=10)
    return snippets


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "lsp_snippets.txt")
    snippets = collect()
    with open(out, "w") as f:
        f.write("# Snippets sent by gopls (collect_snippets.py), each with an independent reading:\n")
        f.write("# snippet <TAB> text <TAB> fields id:start:end in bytes, or error:BYTE\n")
        for s in snippets:
            r = independent_reading(s)
            if r[0] == "error":
                f.write("%s\t\terror:%s\n" % (escape(s), r[1]))
            else:
                fields = ",".join("%d:%d:%d" % fl for fl in r[1])
                f.write("%s\t%s\t%s\n" % (escape(s), escape(r[0]), fields))
    print("%d snippets written to %s" % (len(snippets), out))


if __name__ == "__main__":
    main()
