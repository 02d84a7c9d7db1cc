#!/usr/bin/env python3
"""A stand-in for `dlv dap` in the client's tests, started as "dlv" through PATH.

It prints the address line on standard output, accepts one connection and answers
requests after the rule of KFIX_DAP_MODE. Every response body holds the request's seq and
command, so a test can tell whose answer it got. It writes its pid to KFIX_DAP_PID when set.
"""
import json
import os
import socket
import sys
import threading
import time

mode = os.environ.get("KFIX_DAP_MODE", "plain")

srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
port = srv.getsockname()[1]

print("dlv stand-in starting", flush=True)
print("stand-in warning on stderr", file=sys.stderr, flush=True)
if mode == "silent":
    time.sleep(100)
if mode == "remote":
    print("DAP server listening at: 10.1.2.3:%d" % port, flush=True)
    time.sleep(100)
print("DAP server listening at: 127.0.0.1:%d" % port, flush=True)
if mode == "twoaddr":
    print("DAP server listening at: 127.0.0.1:1", flush=True)

conn, _ = srv.accept()
rfile = conn.makefile("rb")
lock = threading.Lock()
out_seq = [0]


def send_raw(data):
    with lock:
        conn.sendall(data)


def send(msg):
    out_seq[0] += 1
    msg.setdefault("seq", out_seq[0])
    body = json.dumps(msg).encode()
    send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def respond(req, success=True, body=None, message=None):
    r = {"type": "response", "request_seq": req["seq"], "success": success, "command": req["command"]}
    if body is None:
        body = {"seq": req["seq"], "command": req["command"]}
    r["body"] = body
    if message is not None:
        r["message"] = message
    send(r)


def read_frame():
    length = None
    while True:
        line = rfile.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        k, _, v = line.partition(b":")
        if k.strip().lower() == b"content-length":
            length = int(v.strip())
    return json.loads(rfile.read(length))


held = []
while True:
    req = read_frame()
    if req is None:
        break
    cmd = req["command"]
    if cmd == "disconnect":
        respond(req)
        break
    if mode == "drop":
        conn.shutdown(socket.SHUT_RDWR)
        conn.close()
        time.sleep(100)
    if mode == "swap":
        # The first request waits for the second; then they are answered the other way round.
        held.append(req)
        if len(held) == 2:
            respond(held[1])
            respond(held[0])
            held = []
        continue
    if cmd == "slow":
        time.sleep(0.5)
    elif cmd == "lowerheader":
        body = json.dumps({"type": "response", "request_seq": req["seq"], "success": True,
                           "command": cmd, "body": {"lower": True}}).encode()
        send_raw(b"content-length:   %d  \r\n\r\n" % len(body) + body)
        continue
    elif cmd == "badlength":
        send_raw(b"Content-Length: 12x\r\n\r\n{}")
        continue
    elif cmd == "hugelength":
        send_raw(b"Content-Length: 67108865\r\n\r\n")
        continue
    elif cmd == "asks":
        send({"type": "request", "command": "runInTerminal", "arguments": {"args": ["x"]}})
        send_raw(b"Content-Length: 5\r\n\r\nnojs!")
    elif cmd == "events":
        for i in range(5):
            send({"type": "event", "event": "e%d" % i, "body": {"n": i}})
    elif cmd == "failContains":
        respond(req, False, {"error": {"id": 1, "format": "  could not find x: not found  "}}, "not found")
        continue
    elif cmd == "failApart":
        respond(req, False, {"error": {"id": 2, "format": "bad expression"}}, "evaluate failed")
        continue
    elif cmd == "failMessage":
        respond(req, False, None, "only a message")
        continue
    elif cmd == "failBare":
        r = {"type": "response", "request_seq": req["seq"], "success": False, "command": cmd}
        send(r)
        continue
    respond(req)
time.sleep(0.2)
