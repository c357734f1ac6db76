"""Firefox: Debian's firefox-esr over WebDriver BiDi, through puppeteer-core
(tests/web/puppeteer, pinned by its lock file; it never downloads a browser) in a node
process of its own, firefox_bridge.js, which takes one JSON command a line. Debian has no
geckodriver, and selenium cannot speak BiDi alone."""
import base64
import json
import os
import select
import subprocess
import time

from harness.keys import webdriver_key
from harness.waits import BrowserError, BrowserGone

HERE = os.path.dirname(os.path.abspath(__file__))
BRIDGE = os.path.join(HERE, 'firefox_bridge.js')
PUPPETEER = os.path.join(os.path.dirname(HERE), 'puppeteer', 'node_modules', 'puppeteer-core')
# How long the bridge may take to answer a command: past puppeteer's own limits (110 s for
# a protocol command, 60 s for a page load).
COMMAND_LIMIT = 120
# What puppeteer says of a page or a browser that is gone.
GONE = ('target closed', 'has been closed', 'page crash', 'session deleted',
        'invalid session id')

# Firefox as on a touch screen, from its start (its BiDi has no touch emulation: Firefox 153
# answers emulation.setTouchOverride with "unknown command"): touch events, five touch points,
# and a coarse pointer alone. Its viewport stays the desktop's: with dom.meta-viewport.enabled
# set, browsingContext.setViewport ends the browser (5 tries of 6).
TOUCH_SCREEN = {'dom.w3c_touch_events.enabled': 1, 'dom.maxtouchpoints.testing.value': 5,
                'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1}


class Engine:
    NAME = 'Firefox'
    CANNOT = {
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
        "time the page thread's tasks": 'WebDriver BiDi has no performance metrics',
        'tell its processes apart': "only Chromium's processes are told apart, by their --type=",
        "read the page's heap": 'WebDriver BiDi has no heap usage',
    }

    def __init__(self, site, width, height, wait_for_pages, headless):
        if not os.path.isdir(PUPPETEER):
            raise RuntimeError('puppeteer-core is not installed: PUPPETEER_SKIP_DOWNLOAD=1 '
                               'npm ci --prefix tests/web/puppeteer --ignore-scripts')
        self.folder = site.folder
        self.width, self.height = width, height
        self.wait_for_pages = wait_for_pages
        self.headless = headless
        self.process = None
        self.touch_screen = False
        self.start(touch_screen=False)

    def start(self, touch_screen):
        name = '.firefox-touch' if touch_screen else '.firefox'
        self.log_file = open(os.path.join(self.folder, name + '-log'), 'wb')
        # No crash reporter: its helper would outlive the test, and a crash fails it anyway.
        self.process = subprocess.Popen(['node', BRIDGE], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log_file,
                                        env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1'))
        self.next_id = 0
        self.scripts = 0         # page scripts added
        self.hidden_from = None  # the page hide_page hid
        self.touch_screen = touch_screen
        try:
            self.current = self.command(
                'launch', profile=os.path.join(self.folder, name + '-profile'),
                width=self.width, height=self.height, headless=self.headless,
                prefs=TOUCH_SCREEN if touch_screen else {})
        except BaseException:
            self.close()
            raise

    def command(self, cmd, **fields):
        """One command to the bridge, and its answer's value."""
        if self.process is None:
            raise BrowserGone('Firefox has been closed')
        self.next_id += 1
        fields.update(id=self.next_id, cmd=cmd)
        try:
            self.process.stdin.write((json.dumps(fields) + '\n').encode())
            self.process.stdin.flush()
        except OSError as error:
            raise BrowserGone('the Firefox bridge has gone: %s' % error) from None
        end = time.monotonic() + COMMAND_LIMIT
        while True:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if ready:
                line = self.process.stdout.readline()
                if not line:
                    raise BrowserGone('the Firefox bridge has ended (exit %s); see %s' % (
                        self.process.poll(), self.log_file.name))
                answer = json.loads(line)
                if answer['id'] != self.next_id:
                    continue
                if 'error' in answer:
                    said = answer['error']
                    gone = any(w in said.lower() for w in GONE)
                    raise (BrowserGone if gone else BrowserError)(said)
                return answer.get('value')
            if time.monotonic() > end:
                raise BrowserError('Firefox did not answer %s in %d s' % (cmd, COMMAND_LIMIT))

    def close(self):
        if self.process is not None:
            try:
                self.process.stdin.close()  # the bridge closes Firefox, then ends
            except OSError:
                pass
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None
        self.log_file.close()

    def version(self):
        return self.command('version')

    def go(self, url):
        self.command('go', url=url, wait=self.wait_for_pages)

    def run(self, script, args):
        return self.command('run', script=script, args=list(args))

    def keys(self, actions):
        # WebDriver's own key values, which puppeteer passes on to Firefox as they are.
        self.command('keys', actions=[[kind, webdriver_key(name)] for kind, name in actions])

    def click(self, selector):
        self.command('click', selector=selector)

    def set_viewport(self, width, height):
        self.command('viewport', width=width, height=height)

    def emulate_touch_screen(self, width, height):
        """Firefox is started again as a touch screen the first time, so this comes before
        the page scripts and other pages."""
        if not self.touch_screen:
            if self.scripts or len(self.command('handles')) > 1:
                raise RuntimeError('Firefox becomes a touch screen by starting again: '
                                   'emulate_touch_screen comes before the page scripts and '
                                   'other pages')
            self.close()
            self.start(touch_screen=True)
        self.command('viewport', width=width, height=height)

    def touch(self, kind, points):
        """One BiDi input tick, a touch pointer for each finger (firefox_bridge.js, which
        also lifts the fingers still down when a page is opened)."""
        self.command('touch', kind=kind, points=[list(p) for p in points])

    def add_page_script(self, source):
        self.scripts += 1
        return self.command('addScript', source=source)

    def remove_page_script(self, identifier):
        self.scripts -= 1
        self.command('removeScript', identifier=identifier)

    def console(self):
        return self.command('log')

    def hide_page(self):
        self.hidden_from = self.current
        self.current = self.command('newTab')

    def show_page(self):
        self.command('closeTab')
        self.use_page(self.hidden_from)

    def new_page(self):
        self.current = self.command('newTab')
        return self.current

    def use_page(self, handle):
        self.command('switchTab', handle=handle)
        self.current = handle

    def close_page(self):
        self.command('closeTab')

    def page(self):
        return self.current

    def accessible_names(self, role):
        return self.command('accessibleNames', role=role)

    def screenshot(self):
        return base64.b64decode(self.command('screenshot'))
