#!/usr/bin/python3
"""web_server.py -- serves the browser version's built site as a host should (tools/web.sh).

    /usr/bin/python3 tools/web_server.py SITE_DIR [--port 8000] [--bind 127.0.0.1]

What it sends, and what any host of the site should send:
  - the types: .wasm as application/wasm, .webmanifest as application/manifest+json, .js as
    text/javascript, .webp as image/webp;
  - a precompressed copy (NAME.br, else NAME.gz) to a browser that accepts its encoding, with
    Content-Encoding and Vary: Accept-Encoding;
  - Cache-Control: files with the build in their name (index.0123456789abcdef.js, ...) never
    change, so they are kept for a year (immutable); everything else, the page and sw.js first of all,
    is "no-cache" (asked again, answered 304 Not Modified when its ETag still holds).
"""
import argparse
import email.utils
import http.server
import os
import posixpath
import re
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.json': 'application/json',
    '.png': 'image/png',
    '.webp': 'image/webp',
    '.txt': 'text/plain; charset=utf-8',
}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))
# A file of one build: NAME.BUILD.EXT, the build 16 hex digits (tools/web_site.py).
BUILD_NAMED = re.compile(r'\.[0-9a-f]{16}\.[a-z]+$')
KEEP = 'public, max-age=31536000, immutable'
ASK_AGAIN = 'no-cache'


class SiteHandler(http.server.BaseHTTPRequestHandler):
    site = '.'
    protocol_version = 'HTTP/1.1'
    server_version = 'talvorin-web'

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def refuse(self, code):
        self.send_response(code)
        self.send_header('Content-Length', '0')
        self.send_header('Cache-Control', ASK_AGAIN)
        self.end_headers()

    def answer(self, body):
        address = urllib.parse.urlsplit(self.path)
        path = posixpath.normpath(urllib.parse.unquote(address.path))
        parts = [p for p in path.split('/') if p]
        if any(p in ('.', '..') or p.startswith('.') for p in parts):
            return self.refuse(404)  # nothing outside the site, no hidden files
        name = os.path.join(self.site, *parts)
        if os.path.isdir(name):
            name = os.path.join(name, 'index.html')
        kind = TYPES.get(os.path.splitext(name)[1])
        if kind is None or not os.path.isfile(name):
            return self.refuse(404)
        accepted = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        encoding, send = None, name
        for coding, suffix in ENCODINGS:
            if coding in accepted and os.path.isfile(name + suffix):
                encoding, send = coding, name + suffix
                break
        info = os.stat(send)
        tag = '"%x-%x%s"' % (info.st_mtime_ns, info.st_size, '-' + encoding if encoding else '')
        versioned = BUILD_NAMED.search(posixpath.basename(path)) is not None
        if self.headers.get('If-None-Match') == tag:
            self.send_response(304)
        else:
            self.send_response(200)
            self.send_header('Content-Type', kind)
            self.send_header('Content-Length', str(info.st_size))
            if encoding:
                self.send_header('Content-Encoding', encoding)
        self.send_header('ETag', tag)
        self.send_header('Last-Modified', email.utils.formatdate(info.st_mtime, usegmt=True))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', KEEP if versioned else ASK_AGAIN)
        self.end_headers()
        if body and self.headers.get('If-None-Match') != tag:
            with open(send, 'rb') as f:
                self.wfile.write(f.read())


def main(argv):
    parser = argparse.ArgumentParser(description='Serve the built browser version.')
    parser.add_argument('site', help='the site folder (tools/web.sh build DIR)')
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--quiet', action='store_true', help='no line per request')
    args = parser.parse_args(argv[1:])
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        sys.exit('web_server.py: no index.html in %s' % args.site)
    SiteHandler.site = os.path.abspath(args.site)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), SiteHandler)
    server.verbose = not args.quiet
    server.daemon_threads = True
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main(sys.argv)
