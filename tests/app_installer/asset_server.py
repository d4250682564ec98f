#!/usr/bin/env python3
"""Loopback HTTP(S) server for the download tests. Prints "PORT <n>" once it listens.

Routes (the last path segment is the requested file name):
  /len/<n>/<f>                 200, Content-Length n, n bytes
  /nolen/<n>/<f>               200, no Content-Length, n bytes, then close
  /status/<code>/<f>           that status with a short body
  /redirect/<n>/<f>            302 to /len/<n>/<f>
  /short/<n>/<sent>/<f>        Content-Length n, <sent> bytes, then an orderly close
  /drop/<n>/<sent>/<f>         Content-Length n, <sent> bytes, then a reset connection
  /stall/<n>/<sent>/<secs>/<f> Content-Length n, <sent> bytes, a pause of secs, the rest
  /drip/<n>/<pieces>/<secs>    Content-Length n, sent in pieces with a pause of secs before each
  /stallhead/<secs>/<f>        a pause of secs before the response
  /echo/<f>                    the request path and headers as the body
  /files/<f>                   the file <root>/<f> (--root), 404 when missing
  /gated/<len|nolen>/<n>/<f>   64 KiB chunks; chunk k waits for <gate>/chunk<k> or <gate>/all
                               (catalog.csv: <root>/catalog.csv at once, 404 when missing)
  /rawlen/<value>/<n>/<f>      the header "Content-Length: <value>" (percent-decoded), n bytes
  /endless/<f>                 200 without a length, and a body that never ends
  /to/<scheme>/<port>/<rest>   302 to <scheme>://127.0.0.1:<port>/<rest>
  /loop/<f>                    302 to itself, for ever
  /resume/<mode>/<n>/<f>       n bytes; the first request breaks off after n/2 of them. Modes:
                               etag, lastmod  validator of that kind, ranges served on If-Range
                               norange        an ETag, but Range is ignored (always 200)
                               changed        the file (and its ETag) changes after the break
                               liar           same ETag, but ranges come from another file
                               weak           a weak ETag that stays while the file changes
                                              after the break; ranges served on If-Range
                               none           no validator
  /partial/<tag>/<framing>/<start>/<total>/<sent>/<f>
                               a request for "bytes=<start>-" gets 206 with Content-Range
                               "bytes <start>-<total-1>/<total>" and <sent> bytes of the file
                               from <start>; anything else gets the whole file (200, with a
                               length). ETag "<tag>" ("none": no validator). Framing of the
                               206: close (no length, then close), chunked (an end chunk)
  /skewed/<tag>/<start>/<total>/<f>
                               any request with a Range gets 206 with Content-Range
                               "bytes <start>-<total-1>/<total>" and the file from <start>,
                               whatever range it asked for; without a Range, the whole file
  /log                         JSON list of the /resume and /partial requests: path, range,
                               if_range, status, sent (body bytes)
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

CHUNK = 65536
REQUESTS = []
REQUESTS_LOCK = threading.Lock()


def body_bytes(n):
    pattern = bytes(i % 251 for i in range(251))
    return (pattern * (n // 251 + 1))[:n]


def other_bytes(n):
    return bytes((i * 7 + 3) % 256 for i in range(n))


def make_tls(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    for name in ("ca", "other-ca"):
        run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
            "-subj", "/CN=Tarvo test " + name)
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "san.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    gate = "."

    def log_message(self, *args):
        pass

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.send_header("Connection", "close")
        self.end_headers()

    def wait_gate(self, index):
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(os.path.join(self.gate, "all")) or os.path.exists(
                    os.path.join(self.gate, "chunk%d" % index)):
                return True
            time.sleep(0.01)
        return False

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        kind, args = parts[0], parts[1:]
        try:
            if kind == "len":
                n = int(args[0])
                self.head(200, n)
                self.wfile.write(body_bytes(n))
            elif kind == "nolen":
                n = int(args[0])
                self.head(200)
                data = body_bytes(n)
                for i in range(0, n, 10000):
                    self.wfile.write(data[i:i + 10000])
            elif kind == "status":
                code = int(args[0])
                text = b"erro de teste"
                self.head(code, len(text))
                self.wfile.write(text)
            elif kind == "redirect":
                self.head(302, 0, [("Location", "/len/" + "/".join(args))])
            elif kind in ("short", "drop"):
                n, sent = int(args[0]), int(args[1])
                self.head(200, n)
                self.wfile.write(body_bytes(sent))
                self.wfile.flush()
                if kind == "drop":
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                               struct.pack("ii", 1, 0))
                self.close_connection = True
            elif kind == "stall":
                n, sent, secs = int(args[0]), int(args[1]), float(args[2])
                self.head(200, n)
                data = body_bytes(n)
                self.wfile.write(data[:sent])
                self.wfile.flush()
                time.sleep(secs)
                self.wfile.write(data[sent:])
            elif kind == "drip":
                n, pieces, pause = int(args[0]), int(args[1]), float(args[2])
                self.head(200, n)
                data = body_bytes(n)
                step = n // pieces
                for i in range(pieces):
                    time.sleep(pause)
                    self.wfile.write(data[i * step:n if i == pieces - 1 else (i + 1) * step])
                    self.wfile.flush()
            elif kind == "stallhead":
                time.sleep(float(args[0]))
                self.head(200, 0)
            elif kind == "echo":
                text = (self.path + "\n" + str(self.headers)).encode("utf-8")
                self.head(200, len(text))
                self.wfile.write(text)
            elif kind == "files":
                name = urllib.parse.unquote(args[-1])
                path = os.path.join(self.root, os.path.basename(name))
                if not os.path.isfile(path):
                    self.head(404, 0)
                    return
                with open(path, "rb") as f:
                    data = f.read()
                self.head(200, len(data))
                self.wfile.write(data)
            elif kind == "gated" and args[-1] == "catalog.csv":
                path = os.path.join(self.root, "catalog.csv")
                data = open(path, "rb").read() if os.path.isfile(path) else None
                self.head(200 if data else 404, len(data or b""))
                self.wfile.write(data or b"")
            elif kind == "gated":
                with_length, n = args[0] == "len", int(args[1])
                self.head(200, n if with_length else None)
                self.wfile.flush()
                data = body_bytes(n)
                for k, start in enumerate(range(0, n, CHUNK)):
                    if not self.wait_gate(k):
                        return
                    self.wfile.write(data[start:start + CHUNK])
                    self.wfile.flush()
            elif kind == "rawlen":
                n = int(args[1])
                self.send_response(200)
                self.send_header("Content-Length", urllib.parse.unquote(args[0]))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body_bytes(n))
                self.close_connection = True
            elif kind == "endless":
                self.head(200)
                block = body_bytes(CHUNK)
                while True:
                    self.wfile.write(block)
            elif kind == "to":
                target = "%s://127.0.0.1:%s/%s" % (args[0], args[1], "/".join(args[2:]))
                self.head(302, 0, [("Location", target)])
            elif kind == "loop":
                self.head(302, 0, [("Location", self.path)])
            elif kind == "partial":
                self.partial(*args[:6])
            elif kind == "skewed":
                self.skewed(args[0], int(args[1]), int(args[2]))
            elif kind == "resume":
                self.resume(args[0], int(args[1]))
            elif kind == "log":
                with REQUESTS_LOCK:
                    text = json.dumps(REQUESTS).encode("utf-8")
                self.head(200, len(text))
                self.wfile.write(text)
            else:
                self.head(404, 0)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


    def partial(self, tag, framing, start, total, sent, _name):
        start, sent = int(start), int(sent)
        entry = {"path": self.path, "range": self.headers.get("Range"),
                 "if_range": self.headers.get("If-Range"), "status": 0, "sent": 0}
        with REQUESTS_LOCK:
            REQUESTS.append(entry)
        extra = [] if tag == "none" else [("ETag", '"%s"' % tag)]
        if self.headers.get("Range") != "bytes=%d-" % start:
            data = body_bytes(int(total))
            entry["status"], entry["sent"] = 200, len(data)
            self.head(200, len(data), extra)
            self.wfile.write(data)
            return
        data = bytes((start + i) % 251 for i in range(sent))
        extra.append(("Content-Range", "bytes %d-%d/%s" % (start, int(total) - 1, total)))
        entry["status"], entry["sent"] = 206, len(data)
        if framing == "chunked":
            self.protocol_version = "HTTP/1.1"
            self.head(206, None, extra + [("Transfer-Encoding", "chunked")])
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(data), data))
        else:
            self.head(206, None, extra)
            self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def skewed(self, tag, start, total):
        entry = {"path": self.path, "range": self.headers.get("Range"),
                 "if_range": self.headers.get("If-Range"), "status": 0, "sent": 0}
        with REQUESTS_LOCK:
            REQUESTS.append(entry)
        data = body_bytes(total)
        extra = [("ETag", '"%s"' % tag)]
        if self.headers.get("Range"):
            body = data[start:]
            entry["status"], entry["sent"] = 206, len(body)
            self.head(206, len(body), extra + [
                ("Content-Range", "bytes %d-%d/%d" % (start, total - 1, total))])
        else:
            body = data
            entry["status"], entry["sent"] = 200, len(body)
            self.head(200, len(body), extra)
        self.wfile.write(body)

    def resume(self, mode, n):
        with REQUESTS_LOCK:
            first = not any(r["path"] == self.path for r in REQUESTS)
            entry = {"path": self.path, "range": self.headers.get("Range"),
                     "if_range": self.headers.get("If-Range"), "status": 0, "sent": 0}
            REQUESTS.append(entry)
        changed = mode in ("changed", "weak") and not first
        data = other_bytes(n) if changed else body_bytes(n)
        etag = '"v2"' if changed else '"v1"'
        modified = "Mon, 21 Dec 2026 01:00:00 GMT"
        validators = {"etag": [("ETag", etag)], "lastmod": [("Last-Modified", modified)],
                      "none": [], "weak": [("ETag", 'W/"v1"')]}.get(mode, [("ETag", etag)])
        current = dict(validators).get("ETag") or dict(validators).get("Last-Modified")
        wanted = self.headers.get("Range", "")
        start = 0
        if (wanted.startswith("bytes=") and mode not in ("norange", "none")
                and self.headers.get("If-Range") == current):
            start = int(wanted[6:].split("-")[0])
        if mode == "liar" and start:
            data = other_bytes(n)
        body = data[start:] if not first else data[:n // 2]
        extra = list(validators) + [("Accept-Ranges", "bytes")]
        if start:
            entry["status"] = 206
            self.head(206, n - start, extra + [("Content-Range", "bytes %d-%d/%d" % (start, n - 1, n))])
        else:
            entry["status"] = 200
            self.head(200, n, extra)
        self.wfile.write(body)
        self.wfile.flush()
        entry["sent"] = len(body)
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--gate", default=".")
    parser.add_argument("--tls-dir")
    options = parser.parse_args()
    Handler.root = options.root
    Handler.gate = options.gate
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if options.tls_dir:
        make_tls(options.tls_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(options.tls_dir, "server.pem"),
                                os.path.join(options.tls_dir, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    # Ends with the test that started it, even when that test dies without stopping it.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
