#!/usr/bin/env python3
# Answers in the protocol's either-or shapes, chosen by the request's line; remembers the
# params of the last notification and gives them back as a workspace symbol's name.
import json
import sys

import fakelsp

last = {"params": None}
item = {"label": "Println", "kind": 3}
bad = {"label": 5, "kind": "method"}  # neither member of the type it should be
completions = [None, [], {"isIncomplete": False}, [item, {"label": "Printf"}], {"items": [item]},
               [bad, item, {"label": "Print", "textEdit": "x"}, {"label": "Sprint"}],
               {"isIncomplete": True, "items": [item, bad, {"label": "Sprint"}]}]
zero = {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}
target = {"start": {"line": 4, "character": 1}, "end": {"line": 6, "character": 2}}
picked = {"start": {"line": 5, "character": 5}, "end": {"line": 5, "character": 9}}
definitions = [
    None,
    [{"targetUri": "file:///t/a.go", "targetRange": target, "targetSelectionRange": zero}],
    {"uri": "file:///t/b.go", "range": picked},
    [{"targetUri": "file:///t/c.go", "targetRange": target, "targetSelectionRange": picked}, {"bad": 1}],
]


def line(params):
    return params["position"]["line"]


def note(params):
    last["params"] = params


def symbols(params):
    return [{"name": "f", "kind": 12, "location": {"uri": "file:///t/a.go", "range": picked}},
            {"name": "g", "kind": 12, "location": {"uri": "file:///t/a.go", "range": target}}]


handlers = {
    "textDocument/completion": lambda p: completions[line(p)],
    "textDocument/definition": lambda p: definitions[line(p)],
    "textDocument/documentSymbol": symbols,
    "workspace/symbol": lambda p: [{"name": json.dumps(last["params"], sort_keys=True), "kind": 1,
                                     "location": {"uri": "file:///t", "range": zero}}],
    "textDocument/didSave": note,
    "textDocument/didOpen": note,
}
sys.stderr.write("shapes ready\n")
sys.stderr.flush()
fakelsp.serve(handlers)
