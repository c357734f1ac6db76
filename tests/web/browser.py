"""browser.py -- the one interface the browser tests speak to: the built site served on
127.0.0.1 by its own server (harness/site.py) and opened in one of Debian's engines
(TALVORIN_WEB_ENGINE: chromium, the default, firefox or webkit; each an adapter in
engines/), never a downloaded driver or browser. A test does not know which engine it has:
Browser answers the same in each, and what an engine's automation cannot do it says, and
the part of a test that needs it is left out (can, cannot). Shared by the browser tests,
the browser benchmark, tests/bench/latency_browser.py and tools/web_screenshot.py; each
program's main calls harness.processes.guard() (harness.program.main does for the tests).
Run everything with /usr/bin/python3, which has selenium.

    Browser(site, extra_files, width, height, network, wait_for_pages, host, headless,
            engine)           the site (and a test's own files) served, behind `network`
                              (network_server.py's options) where given; a page's address
                              opened without waiting for it to load where not
                              wait_for_pages; the game in `host` (TALVORIN_WEB_HOST:
                              worker or page)
    open(page), go(page)      a page of the site, once the game has started; or at once
    js(script, *args), call(name, *args)   a script's body, or js/NAME.js's function, run
                              in the page: its value (a promise's, once it resolves)
    key_down(*keys), key_up(*keys), tap(*keys)   keys pressed, released, or each pressed
                              and released, in one input sequence; named as
                              KeyboardEvent.code names them (Enter, NumpadEnter, Space,
                              ArrowRight, Escape, End: harness/keys.py)
    click(selector), text(selector), shown(selector)   an element by CSS selector
    touch(kind, points)       touchStart, touchMove or touchEnd of (finger, x, y)s
    set_viewport(w, h), emulate_touch_screen(w, h)   the page's size; a phone or tablet
    add_page_script(source), remove_page_script(id), imitate_engine(source)   scripts run
                              before anything else in every page (and the game's worker)
    console(), console_errors(), console_lines()   what the page said since the last look
    while_hidden(refreshes)   the page hidden behind another while it refreshes
    open_window(), window(), switch_to(handle), close_window()   other windows
    accessible_names(role), screenshot(), engine_version()
    can(what), cannot(what)   whether the engine can do what a test needs (one of
                              engines.CAPABILITIES); cannot skips the test where not
    state(), stats(), frames(), wait_frames(n), let_refreshes_pass(n), read_canvas(...)
                              the game as the page sees it
    address(page), base, add_file, serve_site, start_server, stop_server, answers,
    release                   the site and its server (harness.site.Site)
    page_thread_seconds(), processes(), collect_garbage(), page_heap_bytes()   what the
                              benchmark reads, where the engine can
"""
import base64
import os
import sys
import unittest

import engines
from harness import scripts
from harness.pictures import HEIGHT, WIDTH
from harness.processes import close_at_exit, closed
from harness.site import Site, site_files
from harness.waits import wait_for

# Where the game runs in the tests' pages: 'worker' (where the browser can, as for players)
# or 'page' (the page's thread, as where it cannot), from TALVORIN_WEB_HOST.
HOSTS = ('worker', 'page')

# Stand-ins for engines that lack something (imitate_engine).
NO_SIMD_ENGINE = scripts.page_script('no_simd_engine')
NO_WASM_ENGINE = scripts.page_script('no_wasm_engine')
# A display whose refreshes the test makes (js/fake_display.js, js/refreshes.js).
FAKE_DISPLAY = scripts.page_script('fake_display')


class Browser:
    def __init__(self, site, extra_files=None, width=1280, height=800, network=None,
                 wait_for_pages=True, host=None, headless=True, engine=None):
        self.host = host or os.environ.get('TALVORIN_WEB_HOST', 'worker')
        if self.host not in HOSTS:
            raise RuntimeError('TALVORIN_WEB_HOST is %s, not one of %s' % (self.host, HOSTS))
        Engine = engines.load(engine or os.environ.get('TALVORIN_WEB_ENGINE') or
                              engines.ENGINES[0])
        self.name = Engine.NAME
        self.lacks = Engine.CANNOT
        self.engine = None
        self.site = Site(site, network)
        close_at_exit(self)
        try:
            for name, text in (extra_files or {}).items():
                self.site.add_file(name, text)
            self.site.start_server(any_port=True)
            self.engine = Engine(self.site, width, height, wait_for_pages, headless)
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def close(self):
        closed(self)
        if self.engine is not None:
            self.engine.close()
            self.engine = None
        self.site.close()

    # What the engine can do.
    def can(self, what):
        """Whether this engine's automation can do `what` (one of engines.CAPABILITIES);
        where it cannot, says so on stderr, as the part of a test left out."""
        because = self.because(what)
        if because:
            sys.stderr.write('  left out in %s: %s (%s)\n' % (self.name, what, because))
        return because is None

    def cannot(self, what):
        """Skips the test where this engine's automation cannot do `what`."""
        because = self.because(what)
        if because:
            raise unittest.SkipTest("%s's automation cannot %s (%s)"
                                    % (self.name, what, because))

    def because(self, what):
        if what not in engines.CAPABILITIES:
            raise ValueError('%r is none of engines.CAPABILITIES' % what)
        return self.lacks.get(what)

    def engine_version(self):
        """The browser's name and version, as its automation tells it."""
        return self.engine.version()

    # The site and its server.
    @property
    def base(self):
        return self.site.base

    @property
    def folder(self):
        return self.site.folder

    def address(self, page='index.html'):
        """The address of a page of the site, which asks for the page's thread where the
        game runs there."""
        if self.host != 'page' or not page.startswith('index.html'):
            return self.base + page
        return self.base + page + ('&' if '?' in page else '?') + 'host=page'

    def add_file(self, name, data):
        """A file of the test's own (text or bytes), in place of the site's of that name if it
        has one."""
        self.site.add_file(name, data)

    def serve_site(self, site):
        """Serves the files of `site` from now on (a new build, say)."""
        self.site.serve_site(site)

    def start_server(self, network=Site.SAME):
        """The site's server again, behind `network` (None: no network of the test's), or
        the one it had."""
        self.site.start_server(network)

    def stop_server(self):
        """No network from now on: nothing answers on the site's address."""
        self.site.stop_server()

    def answers(self, clear=False):
        """Every answer the network server has sent so far, in the order they ended."""
        return self.site.answers(clear)

    def release(self, path):
        """Lets a file the network holds (--hold) go now: `path` as the server logs it."""
        self.site.release(path)

    # Pages and scripts.
    def open(self, page='index.html'):
        """Loads a page of the site and waits until the game has started (or failed)."""
        self.engine.go(self.address(page))
        wait_for(lambda: self.js('return document.body.dataset.state') not in (None, 'loading'),
                 30, 'the game to start')

    def go(self, page='index.html'):
        """Opens a page of the site; returns at once where pages are not waited for."""
        self.engine.go(self.address(page))

    def js(self, script, *args):
        return self.engine.run(script, args)

    def call(self, name, *args):
        """What js/NAME.js's function returns for `args`, run in the page."""
        return self.js(scripts.body(name), *args)

    def text(self, selector):
        return self.js('return document.querySelector(arguments[0]).innerText', selector)

    def shown(self, selector):
        return self.call('shown', selector)

    def add_page_script(self, source):
        """Runs `source` before anything else in every page opened from now on; returns
        what remove_page_script takes."""
        return self.engine.add_page_script(source)

    def remove_page_script(self, identifier):
        self.engine.remove_page_script(identifier)

    def imitate_engine(self, script):
        """Runs `script` before anything else in every page opened from now on, and in the
        game's worker: a stand-in for an engine that lacks something."""
        self.add_page_script(script)
        worker = site_files(self.site.built)['files']['game_worker.js'][0]
        with open(os.path.join(self.site.built, worker), encoding='utf-8') as f:
            self.add_file(worker, script + '\n' + f.read())

    def console(self):
        """What has been said on the console since the last look: [{level, message}], errors
        (and files that could not be had) as SEVERE."""
        return self.engine.console()

    def console_errors(self):
        return [e['message'] for e in self.console() if e['level'] == 'SEVERE']

    def console_lines(self):
        """Everything said on the console since the last call, errors or not."""
        return [e['message'] for e in self.console()]

    def screenshot(self):
        """PNG bytes of the page as shown."""
        return self.engine.screenshot()

    # Input.
    def key_down(self, *keys):
        self.engine.keys([('down', key) for key in keys])

    def key_up(self, *keys):
        self.engine.keys([('up', key) for key in keys])

    def tap(self, *keys):
        """Each key down and up, one after the other, in one input sequence."""
        self.engine.keys([(kind, key) for key in keys for kind in ('down', 'up')])

    def click(self, selector):
        self.engine.click(selector)

    def touch(self, kind, points):
        """One touch event through the engine's input handling: kind is touchStart
        (`points`: every finger down, new ones included), touchMove (every finger down) or
        touchEnd (the fingers lifted); points are (finger, x, y). Fingers still down when a
        page is opened are lifted off the old page first."""
        self.cannot('emulate a touch screen')
        self.engine.touch(kind, points)

    # The page's size, and other pages.
    def set_viewport(self, width, height):
        self.engine.set_viewport(width, height)

    def emulate_touch_screen(self, width, height):
        """A phone or tablet of this size in CSS pixels: touch only, a mobile viewport where
        the engine has one. It comes before add_page_script and other windows (Firefox
        becomes one by starting again)."""
        self.cannot('emulate a touch screen')
        self.engine.emulate_touch_screen(width, height)

    def while_hidden(self, refreshes):
        """Hides the game's page (another tab in front of it, or its window minimised where
        the engine has no tabs), lets `refreshes` display refreshes pass in another page that
        shows, and shows the game's page again."""
        self.engine.hide_page()
        self.let_refreshes_pass(refreshes)  # the other page's: the game's is hidden
        self.engine.show_page()

    def open_window(self):
        """Another window in front, the current one from now on: its handle."""
        return self.engine.new_page()

    def window(self):
        return self.engine.page()

    def switch_to(self, handle):
        self.engine.use_page(handle)

    def close_window(self):
        self.engine.close_page()

    def accessible_names(self, role):
        """The names of the page's elements of an ARIA role, as its accessibility tree has
        them (what a screen reader finds), those left out of the tree left out."""
        self.cannot('read the accessibility tree')
        return self.engine.accessible_names(role)

    # The game.
    def state(self):
        return self.js('return document.body.dataset.state')

    def let_refreshes_pass(self, count):
        """Returns once the current page has seen `count` display refreshes: time enough for a
        game that runs to have run frames, however slow the machine (the page of a hidden tab
        sees none)."""
        self.call('wait_refreshes', count)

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
        return base64.b64decode(self.call('read_canvas', x, y, width, height))

    # What the benchmark reads, where the engine can (can()).
    def page_thread_seconds(self):
        """The time the page's thread has spent on tasks so far."""
        self.cannot("time the page thread's tasks")
        return self.engine.page_thread_seconds()

    def processes(self):
        """{pid: kind} of the browser's processes."""
        self.cannot('tell its processes apart')
        return self.engine.processes()

    def collect_garbage(self):
        self.cannot("read the page's heap")
        self.engine.collect_garbage()

    def page_heap_bytes(self):
        self.cannot("read the page's heap")
        return self.engine.page_heap_bytes()
