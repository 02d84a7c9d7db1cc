"""A scripted language server for the client's tests: framing and a request loop."""
import json
import os
import sys
import time

NO_ANSWER = object()


def read():
    headers = {}
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b":")
        headers[name.strip().lower()] = value.strip()
    body = sys.stdin.buffer.read(int(headers[b"content-length"]))
    return json.loads(body)


def write(msg):
    body = json.dumps(msg).encode()
    sys.stdout.buffer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    sys.stdout.buffer.flush()


def record(line):
    """Appends a line to the file named by FAKE_LSP_LOG, when set."""
    path = os.environ.get("FAKE_LSP_LOG")
    if path:
        with open(path, "a") as f:
            f.write(line + "\n")


def serve(handlers=None, info=None, on_eof=None):
    """Answers requests: initialize with info, the handlers by method, everything else null.
    A handler returning NO_ANSWER leaves the request unanswered."""
    handlers = handlers or {}
    while True:
        m = read()
        if m is None:
            if on_eof:
                on_eof()
            return
        method = m.get("method")
        params = m.get("params")
        if "id" in m and method:
            if method in handlers:
                result = handlers[method](params)
            elif method == "initialize":
                result = {"capabilities": {}, "serverInfo": info or {"name": "fake", "version": "1"}}
            else:
                result = None
            if result is not NO_ANSWER:
                write({"jsonrpc": "2.0", "id": m["id"], "result": result})
        elif method in handlers:
            handlers[method](params)
        elif method == "exit":
            sys.exit(0)


def forever():
    while True:
        time.sleep(60)
