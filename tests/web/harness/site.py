"""The built site as a test serves it: its files (and any a test adds) in a temporary
folder, served on 127.0.0.1 by the site's own server (tools/web_server.py) or behind a
network the test sets up (network_server.py), which logs every answer. For engines whose
automation cannot run a script before a page's own, the pages are written with the
test's scripts at their top (add_page_script)."""
import gzip
import json
import os
import shutil
import socket
import subprocess
import tempfile
import urllib.request

from harness.waits import wait_for

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tests/web
ROOT = os.path.dirname(os.path.dirname(HERE))
# The site's own server, as tools/web.sh runs it.
SERVER = os.path.join(ROOT, 'tools', 'web_server.py')
# The same server behind a network the test sets up, counting every answer.
NETWORK_SERVER = os.path.join(HERE, 'network_server.py')
SITE_FILES = ('index.html', 'sw.js')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def site_files(site):
    """The build's files as its page lists them (tools/web_site.py): {"build", "files": {NAME:
    [ADDRESS, BYTES]}, "pictures": [NAME, ...], "title": NAME, "later": [NAME, ...]}."""
    with open(os.path.join(site, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    start = page.index('<script type="application/json" id="site-files">')
    return json.loads(page[page.index('>', start) + 1:page.index('</script>', start)])


def settings_from_environment():
    """The site, the replay tool and the repository root, as CTest passes them."""
    root = os.environ.get('TALVORIN_ROOT', ROOT)
    site = os.environ.get('TALVORIN_WEB_SITE', os.path.join(root, 'build-web', 'site'))
    replay = os.environ.get('TALVORIN_REPLAY',
                            os.path.join(root, 'build-test', 'tools', 'replay', 'talvorin-replay'))
    return site, replay, root


class Site:
    """The files of a built site served from a folder of their own. With `network`
    (network_server.py's options), the server sits behind that network and logs every
    answer (answers())."""

    SAME = object()  # start_server's network: the one it had

    def __init__(self, site, network=None):
        missing = [n for n in SITE_FILES if not os.path.isfile(os.path.join(site, n))]
        if missing:
            raise RuntimeError('no built site in %s (missing %s): run tools/web.sh build %s'
                               % (site, ', '.join(missing), site))
        self.built = site
        self.folder = tempfile.mkdtemp(prefix='talvorin-web-')
        self.network = network
        self.log = os.path.join(self.folder, '.answers')
        self.server = None
        self.pages = {}            # page name -> its own text, where scripts are written in
        self.page_scripts = None   # {number: source} once pages have scripts written in
        self.next_script = 0
        self.port = free_port()
        self.base = 'http://127.0.0.1:%d/' % self.port
        try:
            self.serve_site(site)
        except BaseException:
            self.close()
            raise

    def serve_site(self, site):
        """Serves the files of `site` from now on (a new build, say)."""
        for name in os.listdir(site):
            link = os.path.join(self.folder, name)
            if name in self.pages:  # written with the test's scripts in it
                with open(os.path.join(site, name), 'rb') as f:
                    self.pages[name] = f.read()
                continue
            if any(name == page + ending for page in self.pages for ending in ('.gz', '.br')):
                continue
            if os.path.islink(link):
                os.remove(link)
            os.symlink(os.path.abspath(os.path.join(site, name)), link)
        self.write_pages()

    def add_file(self, name, data):
        """A file of the test's own (text or bytes), in place of the site's of that name if it
        has one."""
        data = data if isinstance(data, bytes) else data.encode()
        if self.page_scripts is not None and name.endswith('.html'):
            self.pages[name] = data
            self.write_pages()
        else:
            self.write_file(name, data)

    def write_file(self, name, data):
        path = os.path.join(self.folder, name)
        for built in (path, path + '.gz', path + '.br'):  # and its compressed copies
            if os.path.islink(built):
                os.remove(built)  # never written through into the built site
        if os.path.realpath(os.path.dirname(path)) != os.path.dirname(path):
            raise RuntimeError('%s: in a folder of the built site' % name)
        with open(path, 'wb') as f:
            f.write(data)

    def add_page_script(self, source):
        """Writes `source` into every page served from now on, before anything else in it;
        returns what remove_page_script takes."""
        if self.page_scripts is None:
            self.page_scripts = {}
        self.next_script += 1
        self.page_scripts[self.next_script] = source
        self.write_pages()
        return self.next_script

    def remove_page_script(self, number):
        del self.page_scripts[number]
        self.write_pages()

    def write_pages(self):
        """Every page of the site with the test's scripts written in at its top, once a
        script has been added (and a gzip copy beside it, as the site has, so that the page
        costs the bytes it costs players)."""
        if self.page_scripts is None:
            return
        for name in sorted(os.listdir(self.folder)):
            if name.endswith('.html') and name not in self.pages:
                with open(os.path.join(self.folder, name), 'rb') as f:
                    self.pages[name] = f.read()
        scripts = b''.join(b'<script>' + source.encode() + b'</script>'
                           for _, source in sorted(self.page_scripts.items()))
        for name, page in self.pages.items():
            head = page.lower().find(b'<head>')
            at = head + len(b'<head>') if head >= 0 else (
                page.index(b'>') + 1 if page.lower().startswith(b'<!doctype') else 0)
            written = page[:at] + scripts + page[at:]
            self.write_file(name, written)
            with open(os.path.join(self.folder, name + '.gz'), 'wb') as f:
                f.write(gzip.compress(written, 9, mtime=0))

    def start_server(self, network=SAME, any_port=False):
        """The site's server, on the site's port (any free one where `any_port`: no page has
        been opened yet); behind `network` (network_server.py's options; None: no network
        of the test's), or the one it had."""
        if network is not Site.SAME:
            self.network = network
        command = ['/usr/bin/python3', SERVER, self.folder, '--port', str(self.port), '--quiet']
        if self.network is not None:
            command = ['/usr/bin/python3', NETWORK_SERVER, self.folder, '--port', str(self.port),
                       '--log', self.log] + list(self.network)
        ready = self._serving if self.network is None else self._listening
        if os.path.exists(self.log + '.listening'):
            os.remove(self.log + '.listening')
        for attempt in range(3):
            with open(os.path.join(self.folder, '.server-errors'), 'w+') as errors:
                self.server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
                wait_for(lambda: self.server.poll() is not None or ready(), 10, 'the web server')
                if self.server.poll() is None:
                    return
                errors.seek(0)
                said = errors.read().strip().splitlines()
            self.server = None
            # It could not listen: on a first start, most likely another process (another
            # test's browser or server) took the port between free_port and now; a new one.
            if any_port:
                self.port = free_port()
                self.base = 'http://127.0.0.1:%d/' % self.port
                command[command.index('--port') + 1] = str(self.port)
        raise AssertionError('the web server did not start: %s' % (said[-1] if said else
                                                                   'it ended without a word'))

    def _listening(self):
        return os.path.exists(self.log + '.listening')  # asking it would count as an answer

    def _serving(self):
        try:
            urllib.request.urlopen(self.base + 'index.html', timeout=1).read()
            return True
        except OSError:
            return False

    def answers(self, clear=False):
        """Every answer the network server has sent so far, in the order they ended."""
        try:
            with open(self.log) as f:
                found = [json.loads(line) for line in f]
        except FileNotFoundError:
            found = []
        if clear:
            open(self.log, 'w').close()
        return found

    def release(self, path):
        """Lets a file the network holds (--hold) go now: `path` as the server logs it."""
        with open(self.log + '.release', 'a') as f:
            f.write(path + '\n')

    def stop_server(self):
        """No network from now on: nothing answers on the site's address."""
        if self.server is not None:
            self.server.terminate()
            self.server.wait()
            self.server = None

    def close(self):
        self.stop_server()
        shutil.rmtree(self.folder, ignore_errors=True)
