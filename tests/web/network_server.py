#!/usr/bin/python3
"""network_server.py -- the site's own server (tools/web_server.py) with a network between it
and the browser that the loading tests and the browser benchmark set up, and a count of
every answer it sends, whoever asked (the page, its workers, the service worker).

    /usr/bin/python3 tests/web/network_server.py SITE_DIR --port N --log FILE
        [--latency MS] [--rate BYTES_PER_SECOND] [--fail PATH=STATUS ...] [--fail-all STATUS]
        [--cut PATH=BYTES ...] [--hold PATH=MS ...] [--hang-after-page]

--log        one line per answer, as JSON: {"path", "status", "bytes", "asked", "done"}
             (times in seconds since the server started), written once the answer ends;
             LOG.listening is made once the server listens on its port
PATH, here and in the log, is a file's name without its build (/index.js for
/index.0123456789abcdef.js), so that a test names the files of any build alike.
--latency    a wait before each answer is begun, like a phone network's round trip
--rate       bytes a second for all answers together (one shared link), sent in 4 KB steps
--fail       answers PATH with that status and no body
--fail-all   answers every path with that status and no body (a server down behind a proxy)
--cut        sends PATH's headers whole, then only that many bytes of its body, and closes
--hold       waits that long before answering PATH, or until PATH is a line of the file
             LOG.release (a test's release(), which lets a held file go when it chooses)
--hang-after-page
             answers the page itself, then nothing else: every later connection is held open
"""
import argparse
import json
import os
import re
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), 'tools'))
import web_server  # noqa: E402


# The build in a file's name, as tools/web_site.py puts it there.
BUILD_IN_NAME = re.compile(r'\.[0-9a-f]{16}(\.[a-z]+)$')


class Link:
    """The one link all answers share: each step waits until the link has sent the ones
    before it at `rate` bytes a second."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.free_at = time.monotonic()

    def send(self, size):
        if not self.rate:
            return
        with self.lock:
            start = max(self.free_at, time.monotonic())
            self.free_at = start + size / self.rate
            until = self.free_at
        delay = until - time.monotonic()
        if delay > 0:
            time.sleep(delay)


class CutShort(Exception):
    pass


class PacedFile:
    """The socket's file, written through the link, and cut after `limit` body bytes."""

    def __init__(self, raw, link, limit):
        self.raw, self.link, self.limit, self.sent = raw, link, limit, 0
        self.headers_done = False

    def write(self, data):
        data = bytes(data)
        for at in range(0, len(data), 4096):
            part = data[at:at + 4096]
            if self.limit is not None and self.headers_done:
                part = part[:max(0, self.limit - self.sent)]
            self.link.send(len(part))
            self.raw.write(part)
            self.raw.flush()
            if self.headers_done:
                self.sent += len(part)
                if self.limit is not None and self.sent >= self.limit:
                    raise CutShort()
        return len(data)

    def flush(self):
        self.raw.flush()


class NetworkHandler(web_server.SiteHandler):
    settings = None
    started = time.monotonic()
    log_lock = threading.Lock()
    page_sent = False

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (CutShort, ConnectionError):
            self.close_connection = True

    def end_headers(self):
        super().end_headers()
        self.wfile.flush()
        if isinstance(self.wfile, PacedFile):
            self.wfile.headers_done = True

    def answer(self, body):
        s = self.settings
        asked = time.monotonic() - self.started
        path = BUILD_IN_NAME.sub(r'\1', urllib.parse.urlsplit(self.path).path)
        if s.hang_after_page and NetworkHandler.page_sent:
            time.sleep(3600)
        if s.latency:
            time.sleep(s.latency / 1000)
        if path in s.hold:
            until = time.monotonic() + s.hold[path] / 1000
            while time.monotonic() < until and not released(s.log, path):
                time.sleep(min(0.02, max(0, until - time.monotonic())))
        raw = self.wfile
        self.wfile = PacedFile(raw, s.link, s.cut.get(path))
        status = [None]
        sent_response = self.send_response

        def send_response(code, message=None):
            status[0] = code
            sent_response(code, message)
        self.send_response = send_response
        try:
            if path in s.fail or s.fail_all:
                self.refuse(s.fail.get(path, s.fail_all))
            else:
                super().answer(body)
        finally:
            sent = self.wfile.sent
            self.wfile = raw
            if path in ('/', '/index.html'):
                NetworkHandler.page_sent = True
            line = {'path': path, 'status': status[0], 'bytes': sent, 'asked': round(asked, 4),
                    'done': round(time.monotonic() - self.started, 4)}
            with self.log_lock, open(s.log, 'a') as f:
                f.write(json.dumps(line) + '\n')


def released(log, path):
    try:
        with open(log + '.release') as f:
            return path in f.read().split()
    except FileNotFoundError:
        return False


def pairs(values, kind):
    found = {}
    for value in values or []:
        path, _, number = value.partition('=')
        found['/' + path.lstrip('/')] = kind(number)
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('site')
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--latency', type=float, default=0)
    parser.add_argument('--rate', type=float, default=0)
    parser.add_argument('--fail', action='append')
    parser.add_argument('--fail-all', type=int)
    parser.add_argument('--cut', action='append')
    parser.add_argument('--hold', action='append')
    parser.add_argument('--hang-after-page', action='store_true')
    parser.add_argument('--quiet', action='store_true')
    args = parser.parse_args(argv[1:])
    args.fail, args.cut, args.hold = (pairs(args.fail, int), pairs(args.cut, int),
                                      pairs(args.hold, float))
    args.link = Link(args.rate)
    NetworkHandler.settings = args
    NetworkHandler.site = os.path.abspath(args.site)
    server = web_server.http.server.ThreadingHTTPServer(('127.0.0.1', args.port), NetworkHandler)
    server.verbose = False
    server.daemon_threads = True
    open(args.log + '.listening', 'w').close()  # the port is this server's
    server.serve_forever()


if __name__ == '__main__':
    main(sys.argv)
