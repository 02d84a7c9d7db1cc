#!/usr/bin/env python3
"""A chat-completions stand-in on 127.0.0.1 that answers every request after a delay.

Usage: slow_chat.py DELAY_MS. Prints its port as the first line, then serves until killed;
each answer's content is "中文：" followed by the user message.
"""
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    delay = 0.05
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        user = next((m.get("content", "") for m in json.loads(raw).get("messages", [])
                     if m.get("role") == "user"), "")
        time.sleep(self.delay)
        body = json.dumps({"choices": [{"message": {"role": "assistant", "content": "中文：" + user}}]},
                          ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    Handler.delay = int(sys.argv[1]) / 1000 if len(sys.argv) > 1 else 0.05
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
