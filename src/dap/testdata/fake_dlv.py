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
if mode == "session":
    time.sleep(float(os.environ.get("KFIX_DAP_DELAY", "0")))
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


def session_answer(req):
    """Mode "session": a small debug run for the workbench's tests.

    KFIX_DAP_LOG names a file that gets one JSON line per request; KFIX_DAP_FAIL a command
    that fails; KFIX_DAP_THREADS the number of goroutines; KFIX_DAP_SRC the source path of
    the top frame. Steps answer and then stop again one line further; "emit" sends the event
    given in its arguments.
    """
    cmd = req["command"]
    args = req.get("arguments") or {}
    if cmd == os.environ.get("KFIX_DAP_FAIL"):
        respond(req, False, {"error": {"id": 1, "format": cmd + " refused"}})
        return
    if cmd == "launch":
        send({"type": "event", "event": "initialized"})
        respond(req, body={})
    elif cmd == "threads":
        n = int(os.environ.get("KFIX_DAP_THREADS", "2"))
        respond(req, body={"threads": [{"id": i, "name": "g%d" % i} for i in range(1, n + 1)]})
    elif cmd == "stackTrace":
        src = os.environ.get("KFIX_DAP_SRC", "")
        respond(req, body={"stackFrames": [
            {"id": 1000 + args["threadId"], "name": "main.main", "line": state["line"], "column": 1,
             "source": {"path": src, "name": src}},
            {"id": 2000, "name": "runtime.main", "line": 250, "column": 1,
             "source": {"path": "/go/src/runtime/proc.go", "name": "/go/src/runtime/proc.go"}}]})
    elif cmd == "scopes":
        respond(req, body={"scopes": [{"name": "Locals", "variablesReference": 1, "expensive": False},
                                      {"name": "Globals", "variablesReference": 9, "expensive": True}]})
    elif cmd == "variables":
        ref = args["variablesReference"]
        stop = str(state["stops"])
        tree = {1: [{"name": "x", "value": stop, "type": "int", "variablesReference": 0},
                    {"name": "s", "value": "{...}", "type": "T", "variablesReference": 2}],
                2: [{"name": "a", "value": "{...}", "type": "U", "variablesReference": 3}],
                3: [{"name": "b", "value": "{...}", "type": "", "variablesReference": 4}],
                4: [{"name": "c", "value": "7", "type": "int", "variablesReference": 0}]}
        respond(req, body={"variables": tree.get(ref, [])})
    elif cmd == "evaluate":
        respond(req, body={"result": args["expression"] + "!", "type": "int"})
    elif cmd in ("next", "stepIn", "stepOut", "continue"):
        respond(req, body={})
        state["line"] += 1
        state["stops"] += 1
        send({"type": "event", "event": "stopped", "body": {"reason": "step", "threadId": args["threadId"]}})
    elif cmd == "emit":
        respond(req, body={})
        if args["event"] == "stopped":
            state["stops"] += 1
        send({"type": "event", "event": args["event"], "body": args.get("body")})
    else:
        respond(req, body={})


state = {"line": 12, "stops": 0}
log_path = os.environ.get("KFIX_DAP_LOG")

held = []
while True:
    req = read_frame()
    if req is None:
        break
    cmd = req["command"]
    if log_path:
        with open(log_path, "a") as log:
            log.write(json.dumps({"command": cmd, "arguments": req.get("arguments")}) + "\n")
    if cmd == "disconnect":
        respond(req)
        break
    if mode == "session":
        session_answer(req)
        continue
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
