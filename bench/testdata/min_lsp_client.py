#!/usr/bin/env python3
"""A minimal language-server client, the peer of the client benchmark.

  min_lsp_client.py start ROOT PARAMS
                                     starts gopls in ROOT, does initialize (with the JSON
                                     params in the file PARAMS) and initialized, prints the
                                     seconds from the start of the process to the
                                     initialized notification sent
  min_lsp_client.py hover ROOT PARAMS FILE LINE CHAR N
                                     the same, opens FILE, waits for a first hover, then
                                     prints the mean seconds of N hover round trips
"""
import json
import subprocess
import sys
import time


class Server:
    def __init__(self, root):
        self.p = subprocess.Popen(["gopls"], cwd=root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.next_id = 0

    def write(self, msg):
        body = json.dumps(msg).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def read(self):
        length = 0
        while True:
            line = self.p.stdout.readline().strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return json.loads(self.p.stdout.read(length))

    def call(self, method, params):
        self.next_id += 1
        self.write({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            m = self.read()
            if m.get("id") == self.next_id and "method" not in m:
                return m.get("result")
            if "id" in m and "method" in m:  # a request of the server's: null will do
                self.write({"jsonrpc": "2.0", "id": m["id"], "result": None})

    def notify(self, method, params):
        self.write({"jsonrpc": "2.0", "method": method, "params": params})

    def close(self):
        self.call("shutdown", None)
        self.notify("exit", None)
        self.p.wait()


def handshake(root, params_file):
    with open(params_file) as f:
        params = json.load(f)
    s = Server(root)
    s.call("initialize", params)
    s.notify("initialized", {})
    return s


def main():
    mode, root, params = sys.argv[1], sys.argv[2], sys.argv[3]
    t0 = time.perf_counter()
    s = handshake(root, params)
    if mode == "start":
        print(time.perf_counter() - t0)
    else:
        path, line, char, n = sys.argv[4], int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
        uri = "file://" + path
        s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "go", "version": 1,
                                                           "text": open(path).read()}})
        params = {"position": {"line": line, "character": char}, "textDocument": {"uri": uri}}
        while not s.call("textDocument/hover", params):
            time.sleep(0.05)
        t1 = time.perf_counter()
        for _ in range(n):
            s.call("textDocument/hover", params)
        print((time.perf_counter() - t1) / n)
    s.close()


main()
