#!/usr/bin/python3
"""A language server that answers every request with null and drops everything else: the
sink the synchronisation benchmark writes to."""
import json
import sys


def read():
    length = 0
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        key, _, value = line.partition(b":")
        if key.strip().lower() == b"content-length":
            length = int(value)
    return sys.stdin.buffer.read(length)


def write(msg):
    body = json.dumps(msg).encode()
    sys.stdout.buffer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    sys.stdout.buffer.flush()


while True:
    body = read()
    if body is None:
        sys.exit(0)
    # Only the small messages are decoded; a request's id sits at the body's front.
    if len(body) > 4096 or b'"id"' not in body[:200]:
        continue
    m = json.loads(body)
    if m.get("method") == "exit":
        sys.exit(0)
    if "id" in m and "method" in m:
        result = {"capabilities": {}} if m["method"] == "initialize" else None
        write({"jsonrpc": "2.0", "id": m["id"], "result": result})
