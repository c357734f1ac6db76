# browser_harness.py -- the built browser version served on 127.0.0.1 by its own server
# (tools/web_server.py) and opened in one of Debian's engines (TALVORIN_WEB_ENGINE): headless
# Chromium, driven by Debian's python3-selenium through /usr/bin/chromedriver (the default),
# Firefox ESR or WebKitGTK (browser_engines.py); never a downloaded driver or browser. A test
# does not know which engine it has: Browser answers the same in each, and skips what an
# engine's automation cannot do (Browser.cannot), saying why. Shared by the browser tests,
# the browser benchmark and tools/web_screenshot.py. Run everything with /usr/bin/python3,
# which has selenium.
import atexit
import base64
import gzip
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
import unittest
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.remote.remote_connection import RemoteConnection

from browser_engines import FirefoxDriver, WebKitDriver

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

# The engines a test can run in (TALVORIN_WEB_ENGINE): Debian's Chromium, Firefox ESR and
# WebKitGTK (browser_engines.py).
ENGINES = ('chromium', 'firefox', 'webkit')
ENGINE_NAMES = {'chromium': 'Chromium', 'firefox': 'Firefox', 'webkit': 'WebKitGTK'}

# WebKitWebDriver hands nothing of the page's console over: in WebKit every page keeps its
# own, as Chromium's log has it (errors, uncaught exceptions and files that could not be had
# as SEVERE). The game's worker says what it has to say through the page (host.js).
KEEP_CONSOLE = """(function() {
  var kept = window.talvorinConsole = [];
  function keep(level, words) {
    kept.push({level: level, message: Array.prototype.map.call(words, String).join(' ')});
  }
  [['log', 'INFO'], ['info', 'INFO'], ['debug', 'DEBUG'], ['warn', 'WARNING'],
   ['error', 'SEVERE']].forEach(function(kind) {
    var original = console[kind[0]];
    console[kind[0]] = function() {
      keep(kind[1], arguments);
      return original.apply(console, arguments);
    };
  });
  addEventListener('error', function(e) {
    var target = e.target;
    keep('SEVERE', [target && target !== window && (target.src || target.href) ?
                    (target.src || target.href) + ' - failed to load' : 'uncaught: ' + e.message]);
  }, true);
  addEventListener('unhandledrejection', function(e) {
    keep('SEVERE', ['uncaught: ' + e.reason]);
  });
})();"""
TAKE_CONSOLE = """var kept = window.talvorinConsole || [];
window.talvorinConsole = [];
return kept;"""

# What an engine's automation cannot do, and why: the part of a test that needs it is left
# out there (Browser.can).
CANNOT = {
    'firefox': {
        'tell the page an answer broke off': 'Firefox ends a gzip answer whose connection broke '
                                             'off as if whole, without an error',
        'give a page the focus': 'puppeteer\'s Firefox, headless or not, gives no page the '
                                 'focus: document.hasFocus() stays false and a click does not '
                                 'focus a frame',
        'send every touch event': 'now and then (in 4 of 65 runs of the touch layout '
                                  'tests, on a machine under a load of 75 to 90) a touch sent '
                                  'over WebDriver BiDi reaches the page as pointer events but '
                                  'loses its touchstart, or all its touch events; the pointer '
                                  'events, all the game reads, always arrived',
        'zoom or scroll a page by touch': 'touches sent over WebDriver BiDi reach the page '
                                          'as touch and pointer events, and a tap clicks, '
                                          'but a swipe over a long page scrolls nothing and '
                                          'a pinch zooms nothing, touch-action or not',
    },
    'webkit': {
        'emulate a touch screen': 'WebKitWebDriver has no touch emulation',
        "press the keypad's Enter": "WebKitWebDriver sends WebDriver's keypad Enter as the "
                                    "main one (code Enter)",
    },
}

# Firefox as on a touch screen, from its start (its BiDi has no touch emulation: Firefox 153
# answers emulation.setTouchOverride with "unknown command"): touch events, five touch points,
# and a coarse pointer alone. Its viewport stays the desktop's: with dom.meta-viewport.enabled
# set, browsingContext.setViewport ends the browser (5 tries of 6).
FIREFOX_TOUCH_SCREEN = {'dom.w3c_touch_events.enabled': 1, 'dom.maxtouchpoints.testing.value': 5,
                        'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1}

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
            if gone(error):
                raise AssertionError('the browser lost the page while waiting for %s: %s' % (
                    what, str(error).strip().splitlines()[0])) from None
            not_yet = error
        if time.monotonic() > end:
            because = ''
            if not_yet is not None:
                because = '; the last look failed: %s' % str(not_yet).strip().splitlines()[0]
            raise AssertionError('timed out after %g s waiting for %s%s' % (timeout, what, because))
        time.sleep(0.03)


def gone(error):
    """Whether a failed look means the page's process crashed (or the browser ended): a
    failure at once, never a "not yet"."""
    said = str(error).lower()
    return any(words in said for words in ('page crash', 'session deleted', 'invalid session id',
                                           'bridge has ended', 'bridge has gone',
                                           'target closed', 'has been closed'))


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


# Every Browser not closed yet: closed at exit, so that a class whose set-up failed after
# starting one (tearDownClass never runs then) leaves no browser, driver or X server behind.
OPEN = set()


@atexit.register
def close_every_browser():
    for browser in list(OPEN):
        try:
            browser.close()
        except Exception:  # the next one still
            pass


class Browser:
    """The site's files (and any extra pages a test adds) served from one temporary folder,
    and one headless Chromium. With `network` (network_server.py's options), the server
    sits behind that network and logs every answer (answers()). Without wait_for_pages, a
    page's address is opened (go) without waiting for it to load, so that a test can watch
    it load."""

    def __init__(self, site, extra_files=None, width=1280, height=800, network=None,
                 wait_for_pages=True, host=None, headless=True, engine=None):
        missing = [n for n in SITE_FILES if not os.path.isfile(os.path.join(site, n))]
        if missing:
            raise RuntimeError('no built site in %s (missing %s): run tools/web.sh build %s'
                               % (site, ', '.join(missing), site))
        self.host = host or os.environ.get('TALVORIN_WEB_HOST', 'worker')
        if self.host not in HOSTS:
            raise RuntimeError('TALVORIN_WEB_HOST is %s, not one of %s' % (self.host, HOSTS))
        self.engine = engine or os.environ.get('TALVORIN_WEB_ENGINE', 'chromium')
        if self.engine not in ENGINES:
            raise RuntimeError('TALVORIN_WEB_ENGINE is %s, not one of %s' % (self.engine, ENGINES))
        self.site = site
        self.folder = tempfile.mkdtemp(prefix='talvorin-web-')
        OPEN.add(self)
        self.network = network
        self.log = os.path.join(self.folder, '.answers')
        self.server = None
        self.driver = None
        self.webkit = None
        self.touch_screen = False  # (Firefox: started as one)
        self.fingers = set()       # (Chromium) the fingers touching the page
        self.firefox_scripts = 0   # page scripts added to Firefox
        # The scripts run before anything else in every page (add_page_script); where the
        # engine's automation cannot add them (WebKit), written into the served pages.
        self.page_scripts = {0: KEEP_CONSOLE} if self.engine == 'webkit' else {}
        self.next_script = 0
        self.pages = {}  # page name -> its own text, where the test's scripts are written in
        try:
            self.serve_site(site)
            for name, text in (extra_files or {}).items():
                self.add_file(name, text)
            self.port = free_port()
            self.base = 'http://127.0.0.1:%d/' % self.port
            self.start_server(any_port=True)
            profile = os.path.join(self.folder, '.profile')
            if self.engine == 'chromium':
                self.driver = self.start_chromium(profile, headless, wait_for_pages)
            elif self.engine == 'firefox':
                self.start_firefox(width, height, wait_for_pages)
            else:
                self.webkit = WebKitDriver(self.folder, free_port(), wait_for_pages)
                self.driver = self.webkit.driver
            if self.engine != 'firefox':
                # A page that never finishes loading fails its step here, named, rather than
                # holding the test until CTest's timeout ends it without a word.
                self.driver.set_page_load_timeout(60)
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def start_chromium(self, profile, headless, wait_for_pages):
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        # Headful (a window on DISPLAY) for what is measured on the X server.
        flags = CHROMIUM_FLAGS if headless else [f for f in CHROMIUM_FLAGS
                                                 if not f.startswith('--headless')]
        for flag in flags + ['--user-data-dir=' + profile]:
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        if not wait_for_pages:
            options.page_load_strategy = 'none'
        # An explicit driver path: selenium never looks for, or downloads, one itself.
        return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)

    def start_firefox(self, width, height, wait_for_pages, touch_screen=False):
        name = '.firefox-touch' if touch_screen else '.firefox'
        self.driver = FirefoxDriver(os.path.join(self.folder, name + '-profile'), width, height,
                                    os.path.join(self.folder, name + '-log'),
                                    FIREFOX_TOUCH_SCREEN if touch_screen else None)
        self.driver.wait_for_pages = wait_for_pages
        self.touch_screen = touch_screen
        self.firefox_scripts = 0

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

    def write_pages(self):
        """Where the engine's automation cannot run a script before a page's own (WebKit),
        every page of the site has the test's scripts written in at its top (and a gzip copy
        beside it, as the site has, so that the page costs the bytes it costs players)."""
        if self.engine != 'webkit':
            return
        for name in sorted(os.listdir(self.folder)):
            if name.endswith('.html') and name not in self.pages:
                with open(os.path.join(self.folder, name), 'rb') as f:
                    self.pages[name] = f.read()
        for name, page in self.pages.items():
            scripts = b''.join(b'<script>' + source.encode() + b'</script>'
                               for _, source in sorted(self.page_scripts.items()))
            head = page.lower().find(b'<head>')
            at = head + len(b'<head>') if head >= 0 else (
                page.index(b'>') + 1 if page.lower().startswith(b'<!doctype') else 0)
            written = page[:at] + scripts + page[at:]
            self.write_file(name, written)
            with open(os.path.join(self.folder, name + '.gz'), 'wb') as f:
                f.write(gzip.compress(written, 9, mtime=0))

    def add_page_script(self, source):
        """Runs `source` before anything else in every page opened from now on (this tab's,
        in engines whose automation adds it to a tab); returns what remove_page_script takes."""
        if self.engine == 'chromium':
            return self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                               {'source': source})['identifier']
        if self.engine == 'firefox':
            self.firefox_scripts += 1
            return self.driver.command('addScript', source=source)
        self.next_script += 1
        self.page_scripts[self.next_script] = source
        self.write_pages()
        return self.next_script

    def remove_page_script(self, identifier):
        if self.engine == 'chromium':
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': identifier})
        elif self.engine == 'firefox':
            self.firefox_scripts -= 1
            self.driver.command('removeScript', identifier=identifier)
        else:
            del self.page_scripts[identifier]
            self.write_pages()

    def start_server(self, network=None, any_port=False):
        """The site's server, on the site's port (any free one where `any_port`: no page has
        been opened yet)."""
        if network is not None:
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
        data = data if isinstance(data, bytes) else data.encode()
        if self.engine == 'webkit' and name.endswith('.html'):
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

    def imitate_engine(self, script):
        """Runs `script` before anything else in every page opened from now on, and in the
        game's worker: a stand-in for an engine that lacks something."""
        self.add_page_script(script)
        worker = site_files(self.site)['files']['game_worker.js'][0]
        with open(os.path.join(self.site, worker), encoding='utf-8') as f:
            self.add_file(worker, script + '\n' + f.read())

    def close(self):
        OPEN.discard(self)
        if self.webkit is not None:
            self.webkit.close()
            self.webkit = None
        elif self.driver is not None:
            self.driver.quit()
        self.driver = None
        self.stop_server()
        shutil.rmtree(self.folder, ignore_errors=True)

    def set_viewport(self, width, height):
        if self.engine == 'chromium':
            self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
        elif self.engine == 'firefox':
            self.driver.command('viewport', width=width, height=height)
        else:  # the window, by as much as its frame and toolbar take
            def inner():
                return self.js('return [innerWidth, innerHeight]')
            for _ in range(5):
                size = inner()
                if size == [width, height]:
                    return
                window = self.driver.get_window_size()
                self.driver.set_window_size(window['width'] + width - size[0],
                                            window['height'] + height - size[1])
                try:
                    wait_for(lambda: inner() != size, 5, 'the window to take its new size')
                except AssertionError:
                    raise unittest.SkipTest(
                        "WebKitGTK's MiniBrowser window cannot hold a page of %dx%d (it stays "
                        "%dx%d)" % (width, height, size[0], size[1])) from None
            raise AssertionError('the window has not taken a page of %dx%d: %s' % (
                width, height, inner()))

    def can(self, what):
        """Whether this engine's automation can do `what` (one of CANNOT's); where it cannot,
        says so on stderr, as the part of a test left out."""
        because = CANNOT.get(self.engine, {}).get(what)
        if because:
            sys.stderr.write('  left out in %s: %s (%s)\n' % (ENGINE_NAMES[self.engine], what,
                                                             because))
        return because is None

    def engine_version(self):
        """The browser's name and version, as its automation tells it."""
        if self.engine == 'firefox':
            return self.driver.command('version')
        capabilities = self.driver.capabilities
        return '%s %s' % (capabilities.get('browserName'), capabilities.get('browserVersion'))

    def cannot(self, what, engine=('firefox', 'webkit')):
        """Skips the test where this engine's automation cannot do `what`."""
        if self.engine in engine:
            because = CANNOT.get(self.engine, {}).get(what)
            raise unittest.SkipTest("%s's automation cannot %s%s" % (
                ENGINE_NAMES[self.engine], what, ' (%s)' % because if because else ''))

    def emulate_touch_screen(self, width, height):
        """A phone or tablet of this size in CSS pixels: touch only, a mobile viewport where
        the engine has one. Firefox is started again as a touch screen the first time, so this
        comes before add_page_script."""
        self.cannot('emulate a touch screen', engine=('webkit',))
        if self.engine == 'firefox':
            if not self.touch_screen:
                if self.firefox_scripts or len(self.driver.window_handles) > 1:
                    raise RuntimeError('Firefox becomes a touch screen by starting again: '
                                       'emulate_touch_screen comes before the page scripts '
                                       'and tabs')
                wait_for_pages = self.driver.wait_for_pages
                self.driver.quit()
                self.driver = None
                self.start_firefox(width, height, wait_for_pages, touch_screen=True)
            self.driver.command('viewport', width=width, height=height)
            return
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                                    {'enabled': True, 'maxTouchPoints': 5})
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True})

    def touch(self, kind, points):
        """One touch event through the engine's input handling: kind is touchStart
        (`points`: every finger down, new ones included), touchMove (every finger down) or
        touchEnd (the fingers lifted); points are (finger, x, y). (Firefox: one BiDi input
        tick, a touch pointer for each finger, firefox_bridge.js.)"""
        if self.engine == 'firefox':
            self.driver.command('touch', kind=kind, points=[list(p) for p in points])
            return
        self.cannot('emulate a touch screen', engine=('webkit',))
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': finger}
                                          for finger, x, y in points]})
        if kind == 'touchStart':
            self.fingers |= {finger for finger, _, _ in points}
        elif kind == 'touchEnd':
            self.fingers -= {finger for finger, _, _ in points}

    def lift_fingers(self):
        """Before a page is left: the fingers still down are taken off it (touchcancel).
        While one was held from the last page, Chromium let no touch of the next through.
        (Firefox: firefox_bridge.js, at each page.)"""
        if self.fingers:
            self.fingers = set()
            self.driver.execute_cdp_cmd('Input.dispatchTouchEvent',
                                        {'type': 'touchCancel', 'touchPoints': []})

    def accessible_names(self, role):
        """The names of the page's elements of an ARIA role, as its accessibility tree has
        them (what a screen reader finds), those left out of the tree left out."""
        if self.engine == 'firefox':
            return self.driver.command('accessibleNames', role=role)
        self.cannot('read the accessibility tree', engine=('webkit',))
        tree = self.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        return [n['name']['value'] for n in tree
                if n.get('role', {}).get('value') == role and not n.get('ignored')]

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
        self.lift_fingers()
        self.driver.get(self.address(page))
        wait_for(lambda: self.js('return document.body.dataset.state') not in (None, 'loading'),
                 30, 'the game to start')

    def go(self, page='index.html'):
        """Opens a page of the site; returns at once where pages are not waited for."""
        self.lift_fingers()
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

    def console(self):
        """What has been said on the console since the last look: [{level, message}], errors
        (and files that could not be had) as SEVERE."""
        if self.engine == 'chromium':
            return self.driver.get_log('browser')
        if self.engine == 'firefox':
            return self.driver.command('log')
        try:
            return self.js(TAKE_CONSOLE) or []
        except WebDriverException as error:
            if gone(error):
                raise
            return []  # a page on its way: nothing said there yet

    def console_errors(self):
        return [e['message'] for e in self.console() if e['level'] == 'SEVERE']

    def console_lines(self):
        """Everything said on the console since the last call, errors or not."""
        return [e['message'] for e in self.console()]

    def while_hidden(self, refreshes):
        """Hides the game's page (another tab in front of it, or its window minimised where
        the engine has no tabs), lets `refreshes` display refreshes pass in another page that
        shows, and shows the game's page again."""
        driver = self.driver
        main = driver.current_window_handle
        if self.engine == 'webkit':
            driver.switch_to.new_window('window')
            other = driver.current_window_handle
            driver.switch_to.window(main)
            driver.minimize_window()
            driver.switch_to.window(other)
            self.let_refreshes_pass(refreshes)
            driver.close()
            driver.switch_to.window(main)
            driver.set_window_rect(x=0, y=0)  # shown again
            return
        driver.switch_to.new_window('tab')
        self.let_refreshes_pass(refreshes)  # the new tab's: the game's tab is hidden
        driver.close()
        driver.switch_to.window(main)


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
