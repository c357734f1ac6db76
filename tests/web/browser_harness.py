# browser_harness.py -- the built browser version served on 127.0.0.1 by its own server
# (tools/web_server.py) and opened in Debian's headless Chromium, driven by Debian's
# python3-selenium through /usr/bin/chromedriver (never a downloaded driver or browser). Shared by the browser tests, the browser benchmark and
# tools/web_screenshot.py. Run everything with /usr/bin/python3, which has selenium.
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.remote.remote_connection import RemoteConnection

# selenium waits for chromedriver's answer to a command without a limit of its own: a driver
# stuck on a browser that no longer answers would hold a test until CTest ends it unseen.
# Every command now fails after this long, well past the page load (60 s) and script (30 s)
# limits inside which chromedriver itself answers.
RemoteConnection.set_timeout(120)

WIDTH, HEIGHT = 1920, 1080
# The site's own server, as tools/web.sh runs it.
SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      'tools', 'web_server.py')
# The same server behind a network the test sets up, counting every answer.
NETWORK_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'network_server.py')
SITE_FILES = ('index.html', 'sw.js')

# Offline and quiet: no sign-in, updates, sync or QUIC probes; software drawing.
CHROMIUM_FLAGS = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
                  '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--disable-extensions',
                  '--window-size=1280,800']

# What the canvas shows, asked of the game wherever it runs (the page's thread or its worker).
READ_CANVAS = """
return talvorin.pixels(arguments[0], arguments[1], arguments[2], arguments[3]).then(function(d) {
  var s = '';
  for (var i = 0; i < d.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  }
  return btoa(s);
});"""

# Resolves after arguments[0] display refreshes of the page.
WAIT_REFRESHES = """
var left = arguments[0];
return new Promise(function(resolve) {
  (function next() { if (left-- <= 0) { resolve(true); } else { requestAnimationFrame(next); } })();
});"""

# Stand-ins for engines that lack something, run before anything else in the page and in the
# game's worker (Browser.imitate_engine).
# One without WebAssembly SIMD, as Safari before 16.4: it refuses any module that uses SIMD
# values (v128 in a function's type or locals), as such an engine's compiler would.
NO_SIMD_ENGINE = """(function(W) {
  function bytesOf(source) {
    return source instanceof ArrayBuffer ? new Uint8Array(source) :
        new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  }
  function usesSimd(b) {
    var at = 8;
    function leb() {
      var value = 0, shift = 0, x;
      do { x = b[at++]; value += (x & 0x7f) * Math.pow(2, shift); shift += 7; } while (x & 0x80);
      return value;
    }
    while (at < b.length) {
      var id = b[at++], size = leb(), end = at + size;
      if (id === 1) {
        for (var types = leb(); types > 0; --types) {
          at++;
          for (var lists = 0; lists < 2; ++lists) {
            for (var n = leb(); n > 0; --n) { if (b[at++] === 0x7b) return true; }
          }
        }
      } else if (id === 10) {
        for (var bodies = leb(); bodies > 0; --bodies) {
          var bodyEnd = leb(); bodyEnd += at;
          for (var groups = leb(); groups > 0; --groups) { leb(); if (b[at++] === 0x7b) return true; }
          at = bodyEnd;
        }
      }
      at = end;
    }
    return false;
  }
  function refused() {
    return new W.CompileError('WebAssembly.instantiate(): Compiling function failed: ' +
                              'Invalid opcode 0xfd (an engine without SIMD)');
  }
  var validate = W.validate, instantiate = W.instantiate, compile = W.compile;
  W.validate = function(source) {
    return !usesSimd(bytesOf(source)) && validate.call(W, source);
  };
  W.instantiate = function(source) {
    if (!(source instanceof W.Module) && usesSimd(bytesOf(source))) {
      return Promise.reject(refused());
    }
    return instantiate.apply(W, arguments);
  };
  W.compile = function(source) {
    return usesSimd(bytesOf(source)) ? Promise.reject(refused()) : compile.apply(W, arguments);
  };
  delete W.instantiateStreaming;
  delete W.compileStreaming;
})(self.WebAssembly);"""
# One with WebAssembly turned off (a lockdown or high-security mode).
NO_WASM_ENGINE = "delete self.WebAssembly;"

# Where the game runs in the tests' pages: 'worker' (where the browser can, as for players)
# or 'page' (the page's thread, as where it cannot), from TALVORIN_WEB_HOST.
HOSTS = ('worker', 'page')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(condition, timeout=20, what='a condition'):
    """Polls until condition() is true-ish and returns its value. A look that cannot be
    taken yet (the page still parsing, an element not made yet, a page navigating away, a
    file not written yet) reads as "not yet"; the last such reason is in the timeout's
    message."""
    end = time.monotonic() + timeout
    not_yet = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except (WebDriverException, OSError) as error:
            not_yet = error
        if time.monotonic() > end:
            because = ''
            if not_yet is not None:
                because = '; the last look failed: %s' % str(not_yet).strip().splitlines()[0]
            raise AssertionError('timed out after %g s waiting for %s%s' % (timeout, what, because))
        time.sleep(0.03)


class Hung(BaseException):
    """Raised in a test that runs past its own limit (not an Exception: nothing on the way
    may swallow it)."""


def descendants(pid):
    """Every process started by pid and by those, parents before their children (/proc)."""
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def end_everything_started():
    """Kills every process this one started (its server, chromedriver, Chromium)."""
    for pid in reversed(descendants(os.getpid())):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def end_with_a_signal():
    """Ended from outside (SIGTERM or SIGHUP: CTest, or someone stopping a run), a test takes
    every process it started with it. Python itself would exit without its clean-ups and
    leave them running."""
    def ended(signum, frame):
        sys.stderr.write('ended by signal %d: ending every process it started\n' % signum)
        end_everything_started()
        os._exit(128 + signum)

    signal.signal(signal.SIGTERM, ended)
    signal.signal(signal.SIGHUP, ended)


def watch_the_limit():
    """With TALVORIN_TEST_LIMIT (seconds, set by CTest a little below its own timeout), a
    test still running then fails by name with the line it was on, instead of being killed
    by CTest without a word. Its tear-down then has 15 s to close its browser; past that the
    process ends everything it started and exits."""
    limit = int(os.environ.get('TALVORIN_TEST_LIMIT', '0') or 0)
    if limit <= 0:
        return

    def give_up(signum, frame):
        sys.stderr.write('still not done 15 s after its limit: ending every process it '
                         'started\n')
        end_everything_started()
        os._exit(1)

    def hung(signum, frame):
        sys.stderr.write('over the limit of %d s, stopped in:\n%s' % (
            limit, ''.join(traceback.format_stack(frame))))
        signal.signal(signal.SIGALRM, give_up)
        signal.alarm(15)
        raise Hung('still running after %d s, this test\'s limit' % limit)

    signal.signal(signal.SIGALRM, hung)
    signal.alarm(limit)


end_with_a_signal()
watch_the_limit()


class Browser:
    """The site's files (and any extra pages a test adds) served from one temporary folder,
    and one headless Chromium. With `network` (network_server.py's options), the server
    sits behind that network and logs every answer (answers()). Without wait_for_pages, a
    page's address is opened (go) without waiting for it to load, so that a test can watch
    it load."""

    def __init__(self, site, extra_files=None, width=1280, height=800, network=None,
                 wait_for_pages=True, host=None, headless=True):
        missing = [n for n in SITE_FILES if not os.path.isfile(os.path.join(site, n))]
        if missing:
            raise RuntimeError('no built site in %s (missing %s): run tools/web.sh build %s'
                               % (site, ', '.join(missing), site))
        self.host = host or os.environ.get('TALVORIN_WEB_HOST', 'worker')
        if self.host not in HOSTS:
            raise RuntimeError('TALVORIN_WEB_HOST is %s, not one of %s' % (self.host, HOSTS))
        self.site = site
        self.folder = tempfile.mkdtemp(prefix='talvorin-web-')
        self.network = network
        self.log = os.path.join(self.folder, '.answers')
        self.server = None
        self.driver = None
        try:
            self.serve_site(site)
            for name, text in (extra_files or {}).items():
                self.add_file(name, text)
            self.port = free_port()
            self.base = 'http://127.0.0.1:%d/' % self.port
            self.start_server()
            options = webdriver.ChromeOptions()
            options.binary_location = '/usr/bin/chromium'
            # Headful (a window on DISPLAY) for what is measured on the X server.
            flags = CHROMIUM_FLAGS if headless else [f for f in CHROMIUM_FLAGS
                                                     if not f.startswith('--headless')]
            for flag in flags + ['--user-data-dir=' + os.path.join(self.folder, '.profile')]:
                options.add_argument(flag)
            options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
            if not wait_for_pages:
                options.page_load_strategy = 'none'
            # An explicit driver path: selenium never looks for, or downloads, one itself.
            self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'),
                                           options=options)
            # A page that never finishes loading fails its step here, named, rather than
            # holding the test until CTest's timeout ends it without a word.
            self.driver.set_page_load_timeout(60)
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def serve_site(self, site):
        """Serves the files of `site` from now on (a new build, say)."""
        for name in os.listdir(site):
            link = os.path.join(self.folder, name)
            if os.path.islink(link):
                os.remove(link)
            os.symlink(os.path.abspath(os.path.join(site, name)), link)

    def start_server(self, network=None):
        if network is not None:
            self.network = network
        command = ['/usr/bin/python3', SERVER, self.folder, '--port', str(self.port), '--quiet']
        if self.network is not None:
            command = ['/usr/bin/python3', NETWORK_SERVER, self.folder, '--port', str(self.port),
                       '--log', self.log] + list(self.network)
        self.server = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for(self._serving if self.network is None else self._listening, 10, 'the web server')

    def _listening(self):
        try:
            socket.create_connection(('127.0.0.1', self.port), timeout=1).close()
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

    def _serving(self):
        try:
            urllib.request.urlopen(self.base + 'index.html', timeout=1).read()
            return True
        except OSError:
            return False

    def add_file(self, name, data):
        """A file of the test's own (text or bytes), in place of the site's of that name if it
        has one."""
        path = os.path.join(self.folder, name)
        for built in (path, path + '.gz', path + '.br'):  # and its compressed copies
            if os.path.islink(built):
                os.remove(built)  # never written through into the built site
        if os.path.realpath(os.path.dirname(path)) != os.path.dirname(path):
            raise RuntimeError('%s: in a folder of the built site' % name)
        with open(path, 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def imitate_engine(self, script):
        """Runs `script` before anything else in every page opened from now on, and in the
        game's worker: a stand-in for an engine that lacks something."""
        self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': script})
        worker = site_files(self.site)['files']['game_worker.js'][0]
        with open(os.path.join(self.site, worker), encoding='utf-8') as f:
            self.add_file(worker, script + '\n' + f.read())

    def close(self):
        if self.driver is not None:
            self.driver.quit()
            self.driver = None
        self.stop_server()
        shutil.rmtree(self.folder, ignore_errors=True)

    def set_viewport(self, width, height):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})

    def emulate_touch_screen(self, width, height):
        """A phone or tablet of this size in CSS pixels: touch only, mobile viewport."""
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                                    {'enabled': True, 'maxTouchPoints': 5})
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True})

    def touch(self, kind, points):
        """One touch event through Chromium's input handling: kind is touchStart (`points`:
        every finger down, new ones included), touchMove (every finger down) or touchEnd
        (the fingers lifted); points are (finger, x, y)."""
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': finger}
                                          for finger, x, y in points]})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def address(self, page='index.html'):
        """The address of a page of the site, which asks for the page's thread where the
        game runs there."""
        if self.host != 'page' or not page.startswith('index.html'):
            return self.base + page
        return self.base + page + ('&' if '?' in page else '?') + 'host=page'

    def open(self, page='index.html'):
        """Loads a page of the site and waits until the game has started (or failed)."""
        self.driver.get(self.address(page))
        wait_for(lambda: self.js('return document.body.dataset.state') not in (None, 'loading'),
                 30, 'the game to start')

    def go(self, page='index.html'):
        """Opens a page of the site; returns at once where pages are not waited for."""
        self.driver.get(self.address(page))

    def state(self):
        return self.js('return document.body.dataset.state')

    def let_refreshes_pass(self, count):
        """Returns once the current page has seen `count` display refreshes: time enough for a
        game that runs to have run frames, however slow the machine (the page of a hidden tab
        sees none)."""
        self.js(WAIT_REFRESHES, count)

    def stats(self):
        """What the game counts (talvorin.js's stats), from wherever it runs."""
        return self.js('return window.talvorin.stats()')

    def frames(self):
        return self.stats()['frames']

    def wait_frames(self, count, timeout=20):
        start = self.frames()
        wait_for(lambda: self.frames() >= start + count, timeout, '%d more frames' % count)

    def read_canvas(self, x=0, y=0, width=WIDTH, height=HEIGHT):
        """RGBA bytes of a part of the canvas, row by row."""
        return base64.b64decode(self.js(READ_CANVAS, x, y, width, height))

    def console_errors(self):
        return [e['message'] for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']

    def console_lines(self):
        """Everything said on the console since the last call, errors or not."""
        return [e['message'] for e in self.driver.get_log('browser')]


def site_files(site):
    """The build's files as its page lists them (tools/web_site.py): {"build", "files": {NAME:
    [ADDRESS, BYTES]}, "pictures": [NAME, ...], "title": NAME, "later": [NAME, ...]}."""
    with open(os.path.join(site, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    start = page.index('<script type="application/json" id="site-files">')
    return json.loads(page[page.index('>', start) + 1:page.index('</script>', start)])


def replay_frame(replay, root, script, frame):
    """Frame `frame` of `script` as talvorin-replay draws it: RGBA bytes, row by row."""
    from PIL import Image  # Debian's python3-pil
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([replay, '--frames', folder, '--at', str(frame), '-'], input=script.encode(),
                       cwd=root, check=True, stdout=subprocess.DEVNULL)
        with Image.open(os.path.join(folder, '%06d.png' % frame)) as picture:
            return picture.convert('RGBA').tobytes()


def first_difference(actual, expected, width=WIDTH):
    """None when equal, else where and how the first pixel differs."""
    if actual == expected:
        return None
    if len(actual) != len(expected):
        return 'sizes differ: %d and %d bytes' % (len(actual), len(expected))
    at = next(i for i in range(0, len(actual), 4) if actual[i:i + 4] != expected[i:i + 4])
    differing = sum(1 for i in range(0, len(actual), 4) if actual[i:i + 4] != expected[i:i + 4])
    return 'first of %d differing pixels at x=%d y=%d: %s instead of %s' % (
        differing, at // 4 % width, at // 4 // width, actual[at:at + 4].hex(),
        expected[at:at + 4].hex())


def picture_names(root):
    """The game's pictures under root/img, as the site names them: img/NAME.png."""
    images = os.path.join(root, 'img')
    return sorted('img/' + os.path.relpath(os.path.join(folder, name), images).replace(os.sep, '/')
                  for folder, _, names in os.walk(images) for name in names
                  if name.endswith('.png'))


def settings_from_environment():
    """The site, the replay tool and the repository root, as CTest passes them."""
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.environ.get('TALVORIN_ROOT', os.path.dirname(os.path.dirname(here)))
    site = os.environ.get('TALVORIN_WEB_SITE', os.path.join(root, 'build-web', 'site'))
    replay = os.environ.get('TALVORIN_REPLAY',
                            os.path.join(root, 'build-test', 'tools', 'replay', 'talvorin-replay'))
    return site, replay, root


if __name__ == '__main__':
    sys.exit('browser_harness.py is a module for the browser tests')
