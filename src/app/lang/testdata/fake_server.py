#!/usr/bin/python3
"""A language server for the workbench's session tests, started under the name of a real
one (a link named gopls, phpactor, ...). It keeps each document's text from didOpen and
didChange and records what it receives into $FAKE_LSP_LOG, one line per message, texts as
hex of their UTF-8 bytes. $FAKE_LSP_DIR holds what the test wants of it:
  <name>.init   "slow SECONDS" (sleep before the handshake's answer) or "error" and a
                message on the following lines (the handshake fails with it)
  inlays.json   a list of answers to the inlay requests in turn, the last one repeated;
                each a list of hints or "error"
  <method>.json the answer to every request of that method, "/" written as "_" (for example
                textDocument_hover.json): {"result": ...} or {"error": message}; the request
                is recorded as "request NAME METHOD URI LINE CHARACTER"
  symbols.json  the answer to every documentSymbol request: a list of symbols or "error"
  <name>.wsymbols  the answer to every workspace/symbol request: a list or "error"
A scripted request's params are also recorded, as "params NAME METHOD HEX" of their JSON with
sorted keys and no blanks. An answer with an "applyEdit" member first asks the client to apply that
(workspace/applyEdit params) and records the client's result as "applied NAME HEX".
"""
import json
import os
import sys
import time

name = os.path.basename(sys.argv[0])
ctl = os.environ.get("FAKE_LSP_DIR", "")
docs = {}
inlay_requests = 0


logging = bool(os.environ.get("FAKE_LSP_LOG"))  # without a record, no hex of whole texts


def record(*words):
    path = os.environ.get("FAKE_LSP_LOG")
    if path:
        with open(path, "a") as f:
            f.write(" ".join(str(w) for w in words) + "\n")


def hexof(s):
    return s.encode("utf-8", "surrogatepass").hex() or "-"


def control(file):
    try:
        with open(os.path.join(ctl, file)) as f:
            return f.read()
    except OSError:
        return None


def read():
    headers = {}
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        key, _, value = line.partition(b":")
        headers[key.strip().lower()] = value.strip()
    return json.loads(sys.stdin.buffer.read(int(headers[b"content-length"])))


def write(msg):
    body = json.dumps(msg).encode()
    sys.stdout.buffer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    sys.stdout.buffer.flush()


def offset(text, pos):
    """The index in text of a protocol position (UTF-16 units)."""
    # One split in C, not a loop per line: large documents are benchmarked through this server.
    parts = text.split("\n", pos["line"])
    if len(parts) <= pos["line"]:
        return len(text)
    i = len(text) - len(parts[-1])
    units = 0
    while i < len(text) and text[i] != "\n" and units < pos["character"]:
        units += 2 if ord(text[i]) > 0xFFFF else 1
        i += 1
    return i


def initialize(msg):
    record("init", name, hexof(json.dumps(msg["params"].get("initializationOptions"), sort_keys=True)))
    mode = control(name + ".init") or ""
    if mode.startswith("slow"):
        time.sleep(float(mode.split()[1]))
    if mode.startswith("error"):
        write({"jsonrpc": "2.0", "id": msg["id"], "error": {"code": -32603, "message": mode.split("\n", 1)[1]}})
        return
    write({"jsonrpc": "2.0", "id": msg["id"],
           "result": {"capabilities": {}, "serverInfo": {"name": name, "version": "1"}}})


def inlay_hints(msg):
    global inlay_requests
    answers = json.loads(control("inlays.json") or "[[]]")
    answer = answers[min(inlay_requests, len(answers) - 1)]
    inlay_requests += 1
    record("inlay", name, msg["params"]["textDocument"]["uri"], inlay_requests)
    if answer == "error":
        write({"jsonrpc": "2.0", "id": msg["id"], "error": {"code": -32603, "message": "no hints"}})
    else:
        write({"jsonrpc": "2.0", "id": msg["id"], "result": answer})


def scripted(msg):
    """Answers from the method's control file; False when the test scripted none."""
    answer = control(msg["method"].replace("/", "_") + ".json")
    if answer is None:
        return False
    p = msg.get("params") or {}
    pos = p.get("position") or {}
    record("request", name, msg["method"], (p.get("textDocument") or {}).get("uri", "-"), pos.get("line", "-"),
           pos.get("character", "-"))
    record("params", name, msg["method"], hexof(compact(p)))
    answer = json.loads(answer)
    if "applyEdit" in answer:
        record("applied", name, hexof(compact(ask_client("workspace/applyEdit", answer["applyEdit"]))))
    if "error" in answer:
        write({"jsonrpc": "2.0", "id": msg["id"], "error": {"code": -32603, "message": answer["error"]}})
    else:
        write({"jsonrpc": "2.0", "id": msg["id"], "result": answer["result"]})
    return True


def compact(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def ask_client(method, params):
    """Sends a request to the client and returns its result, taking notifications meanwhile."""
    write({"jsonrpc": "2.0", "id": "fake-1", "method": method, "params": params})
    while True:
        m = read()
        if m is None:
            sys.exit(0)
        if m.get("id") == "fake-1" and "method" not in m:
            return m.get("result")
        if "method" in m and "id" not in m:
            notification(m["method"], m.get("params") or {})


def answer_from(msg, file, default):
    answer = json.loads(control(file) or default)
    if answer == "error":
        write({"jsonrpc": "2.0", "id": msg["id"], "error": {"code": -32603, "message": "no symbols"}})
    else:
        write({"jsonrpc": "2.0", "id": msg["id"], "result": answer})


def document_symbols(msg):
    record("symbols", name, msg["params"]["textDocument"]["uri"])
    answer_from(msg, "symbols.json", "[]")


def workspace_symbols(msg):
    record("wsymbol", name, hexof(msg["params"]["query"]))
    answer_from(msg, name + ".wsymbols", "[]")


def notification(method, p):
    if method == "textDocument/didOpen":
        d = p["textDocument"]
        docs[d["uri"]] = d["text"]
        if logging:
            record("open", name, d["uri"], d["languageId"], d["version"], hexof(d["text"]))
    elif method == "textDocument/didChange":
        uri = p["textDocument"]["uri"]
        for c in p["contentChanges"]:
            text = docs.get(uri, "")
            r = c["range"]
            a, b = offset(text, r["start"]), offset(text, r["end"])
            docs[uri] = text[:a] + c["text"] + text[b:]
            if logging:
                record("change", name, uri, p["textDocument"]["version"], r["start"]["line"],
                       r["start"]["character"], r["end"]["line"], r["end"]["character"], hexof(c["text"]),
                       hexof(docs[uri]))
    elif method == "textDocument/didClose":
        docs.pop(p["textDocument"]["uri"], None)
        record("close", name, p["textDocument"]["uri"])
    elif method == "textDocument/didSave":
        record("save", name, p["textDocument"]["uri"])
    elif method == "exit":
        sys.exit(0)


record("start", name, os.getpid(), *sys.argv[1:])
while True:
    m = read()
    if m is None:
        sys.exit(0)
    method = m.get("method")
    if "id" in m and method:
        if method == "initialize":
            initialize(m)
        elif method == "textDocument/inlayHint":
            inlay_hints(m)
        elif scripted(m):
            pass
        elif method == "textDocument/documentSymbol":
            document_symbols(m)
        elif method == "workspace/symbol":
            workspace_symbols(m)
        else:
            if method == "shutdown":
                record("shutdown", name)
            write({"jsonrpc": "2.0", "id": m["id"], "result": None})
    elif method:
        notification(method, m.get("params") or {})
