#!/usr/bin/env python3
"""Loopback HTTPS server for the launcher's download tests.

Usage: https_server.py CERT KEY FOLDER [LIFETIME_SECONDS]
Listens on 127.0.0.1 only, prints "<port> <pid>" and serves:
  /len/N        N bytes with Content-Length
  /nolen/N      N bytes without Content-Length (end marked by closing)
  /short/N      declares N bytes, sends half, closes cleanly
  /cut/N        declares N bytes, sends half, then resets the connection
  /stall/N      declares N bytes, sends 10, then sends nothing for a while
  /to-https/X   302 to https://127.0.0.1:PORT/X
  /to-http/X    302 to http://127.0.0.1:PORT/X
  /files/NAME   the file FOLDER/NAME with Content-Length, else 404; slowly
                (64 KiB every quarter second) while FOLDER/NAME.devagar exists
  anything else 404
Body byte i is (i * 7 + 3) % 251, so tests can rebuild what they expect.
It ends by itself after LIFETIME_SECONDS (default 120).
"""
import os
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def pattern(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, code, length=None, extra=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()

    def do_GET(self):
        parts = self.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        port = self.server.server_address[1]
        if kind == "len":
            body = pattern(int(arg))
            self.head(200, len(body))
            self.wfile.write(body)
        elif kind == "nolen":
            body = pattern(int(arg))
            self.close_connection = True
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
        elif kind in ("short", "cut"):
            n = int(arg)
            self.head(200, n)
            self.wfile.write(pattern(n // 2))
            self.wfile.flush()
            self.close_connection = True
            if kind == "cut":
                time.sleep(0.2)
                # A zero linger time turns the close into a reset.
                raw = self.connection
                raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                raw.close()
        elif kind == "stall":
            n = int(arg)
            self.head(200, n)
            self.wfile.write(pattern(10))
            self.wfile.flush()
            time.sleep(8)
            self.close_connection = True
        elif kind == "to-https":
            self.head(302, 0, [("Location", "https://127.0.0.1:%d/%s" % (port, arg))])
        elif kind == "to-http":
            self.head(302, 0, [("Location", "http://127.0.0.1:%d/%s" % (port, arg))])
        elif kind == "files" and "/" not in arg and arg not in ("", ".", ".."):
            path = os.path.join(self.server.folder, arg)
            if not os.path.isfile(path):
                self.head(404, 0)
                return
            size = os.path.getsize(path)
            slow = os.path.isfile(path + ".devagar")
            self.head(200, size)
            with open(path, "rb") as f:
                while True:
                    chunk = f.read(1 << 16 if slow else 1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
                    if slow:
                        self.wfile.flush()
                        time.sleep(0.25)
        else:
            self.head(404, 0)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # cut and stalled answers end in errors on purpose


def main():
    cert, key, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
    server = Server(("127.0.0.1", 0), Handler)
    server.folder = folder
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    print("%d %d" % (server.server_address[1], os.getpid()), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
