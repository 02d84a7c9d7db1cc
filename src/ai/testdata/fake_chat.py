#!/usr/bin/env python3
"""A stand-in chat-completions service on 127.0.0.1 for the tests and benchmarks.

Prints the port it listens on as its first line, then serves until killed. Every request is
appended to the record file as one JSON line: {"path", "headers" (names lower-cased), "body"}.
The path before "/chat/completions" chooses the answer:
  (none), /ok      200, the first choice's content is "中文：" + the user message
  /padded          200, the same content with blank lines and spaces around it
  /nochoices       200, a JSON object without choices
  /notjson         200, an HTML page
  /denied          401, {"error": {"message": "invalid api key"}}
  /denied-empty    401, no body
  /echo-key        401, an error message quoting the Authorization header
  /fail            500, {"error": {"message": "upstream failed"}}
  /redirect/PORT   307 to http://127.0.0.1:PORT/chat/completions
  /sleep           answers as /ok after 60 s
  /delay/MS        answers as /ok after MS milliseconds
  /gather/N        answers as /ok once N requests are waiting at the same time (500 after 30 s)
"""
import argparse
import json
import socketserver
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

record_lock = threading.Lock()
barriers = {}
barriers_lock = threading.Lock()


def barrier(n):
    with barriers_lock:
        if n not in barriers:
            barriers[n] = threading.Barrier(n)
        return barriers[n]


class Handler(BaseHTTPRequestHandler):
    record_path = None

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", ctype="application/json", extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if body:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value, ensure_ascii=False).encode())

    def reply(self, content):
        self.answer_json(200, {"id": "fake", "choices": [
            {"index": 0, "message": {"role": "assistant", "content": content}}]})

    def do_POST(self):
        size = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(size)
        headers = {k.lower(): v for k, v in self.headers.items()}
        with record_lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": headers,
                                "body": raw.decode("utf-8", "replace")}, ensure_ascii=False) + "\n")

        suffix = "/chat/completions"
        if not self.path.endswith(suffix):
            return self.answer_json(404, {"error": {"message": "no such path"}})
        mode = self.path[: -len(suffix)].strip("/").split("/")
        user = ""
        try:
            for m in json.loads(raw).get("messages", []):
                if m.get("role") == "user":
                    user = m.get("content", "")
        except (ValueError, AttributeError):
            pass

        kind = mode[0]
        if kind in ("", "ok"):
            self.reply("中文：" + user)
        elif kind == "padded":
            self.reply("\n  中文：" + user + "  \n")
        elif kind == "nochoices":
            self.answer_json(200, {"id": "fake", "object": "chat.completion"})
        elif kind == "notjson":
            self.answer(200, b"<html><body>gateway</body></html>", "text/html")
        elif kind == "denied":
            self.answer_json(401, {"error": {"message": "invalid api key", "type": "auth"}})
        elif kind == "denied-empty":
            self.answer(401)
        elif kind == "echo-key":
            auth = self.headers.get("Authorization", "")
            self.answer_json(401, {"error": {"message": "rejected credentials: " + auth}})
        elif kind == "fail":
            self.answer_json(500, {"error": {"message": "upstream failed"}})
        elif kind == "redirect":
            self.answer(307, extra=[("Location", "http://127.0.0.1:%s/chat/completions" % mode[1])])
        elif kind == "sleep":
            time.sleep(60)
            self.reply("中文：" + user)
        elif kind == "delay":
            time.sleep(int(mode[1]) / 1000)
            self.reply("中文：" + user)
        elif kind == "gather":
            try:
                barrier(int(mode[1])).wait(timeout=30)
            except threading.BrokenBarrierError:
                return self.answer_json(500, {"error": {"message": "the calls did not overlap"}})
            self.reply("中文：" + user)
        else:
            self.answer_json(404, {"error": {"message": "unknown mode"}})


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # HTTPServer's own bind looks the host name up, which can take seconds offline.
        socketserver.TCPServer.server_bind(self)
        self.server_name = "127.0.0.1"
        self.server_port = self.server_address[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--record", required=True)
    args = p.parse_args()
    Handler.record_path = args.record
    open(args.record, "a").close()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
