"""WebKit: Debian's WebKitGTK MiniBrowser through WebKitWebDriver (webkit2gtk-driver) and
python3-selenium's WebKitGTK options, on an X display of its own (harness/x_display.py).
WebKitWebDriver has no way to run a script before a page's own, nor hands over the
console: the test's scripts, and one that keeps the console (js/keep_console.js), are
written into the served pages (harness.site.Site.add_page_script)."""
import os
import socket
import subprocess
import time
import unittest

from selenium import webdriver

from engines.selenium_session import (PAGE_LOAD_LIMIT, SeleniumSession, limit_commands,
                                      translated)
from harness import scripts
from harness.processes import descendants, running
from harness.site import free_port
from harness.waits import BrowserError, BrowserGone, wait_for
from harness.x_display import XDisplay

MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'


def listening(port):
    try:
        socket.create_connection(('127.0.0.1', port), timeout=1).close()
        return True
    except OSError:
        return False


class Engine(SeleniumSession):
    NAME = 'WebKitGTK'
    CANNOT = {
        'emulate a touch screen': 'WebKitWebDriver has no touch emulation',
        'send every touch event': 'WebKitWebDriver has no touch emulation',
        'zoom or scroll a page by touch': 'WebKitWebDriver has no touch emulation',
        'read the accessibility tree': 'WebKitWebDriver has no command for it',
        "press the keypad's Enter": "WebKitWebDriver sends WebDriver's keypad Enter as the "
                                    "main one (code Enter)",
        "time the page thread's tasks": 'WebKitWebDriver has no performance metrics',
        'tell its processes apart': "only Chromium's processes are told apart, by their --type=",
        "read the page's heap": 'WebKitWebDriver has no heap usage',
    }

    def __init__(self, site, width, height, wait_for_pages, headless):
        self.site = site
        folder = site.folder
        self.console_log = os.path.join(folder, '.webkit-driver-log')
        self.display = None
        self.service = None
        self.log = None
        self.hidden_from = None
        try:
            if headless or not os.environ.get('DISPLAY'):
                self.display = XDisplay(os.path.join(folder, '.x-session-log'))
            env = dict(os.environ, DISPLAY=self.display.display if self.display else
                       os.environ['DISPLAY'], GDK_BACKEND='x11',
                       XDG_CACHE_HOME=os.path.join(folder, '.cache'),
                       XDG_DATA_HOME=os.path.join(folder, '.data'),
                       XDG_CONFIG_HOME=os.path.join(folder, '.config'),
                       # No accessibility bus to look for. (Compositing stays as WebKit
                       # has it, as for players: WEBKIT_DISABLE_COMPOSITING_MODE would hide
                       # the web process's crash in its ThreadedCompositor.)
                       NO_AT_BRIDGE='1')
            env.pop('WAYLAND_DISPLAY', None)
            self.log = open(self.console_log, 'wb')
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument('--automation')
            if not wait_for_pages:
                options.page_load_strategy = 'none'
            limit_commands()
            self.start_driver(env, options)
            self.driver.set_page_load_timeout(PAGE_LOAD_LIMIT)
            site.add_page_script(scripts.page_script('keep_console'))
        except BaseException:
            self.close()
            raise

    def start_driver(self, env, options):
        for attempt in range(3):
            port = free_port()
            self.service = subprocess.Popen(
                ['/usr/bin/WebKitWebDriver', '--port=%d' % port], stdout=self.log,
                stderr=subprocess.STDOUT, env=env)
            end = time.monotonic() + 20
            while not listening(port) and self.service.poll() is None:
                if time.monotonic() > end:
                    raise RuntimeError('WebKitWebDriver did not start: see ' + self.console_log)
                time.sleep(0.05)
            if self.service.poll() is None:
                try:
                    self.driver = webdriver.Remote(
                        command_executor='http://127.0.0.1:%d' % port, options=options)
                except Exception:  # noqa: BLE001 -- whatever answered there
                    if self.service.poll() is None:
                        raise  # our driver's own answer
            if self.service.poll() is None and self.driver is not None:
                return
            # Ours ended: it could not listen there, as another process (another test's
            # browser or server) took the port between free_port and its start. What
            # answered there is not ours; another port.
            self.driver = None
        raise RuntimeError('WebKitWebDriver did not start: see ' + self.console_log)

    def close(self):
        # MiniBrowser and its network and web processes: waited for below, so that none
        # still writes into the test's folder when it is removed.
        started = descendants(self.service.pid) if self.service is not None else []
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:  # noqa: BLE001 -- a browser already gone
                pass
            self.driver = None
        end = time.monotonic() + 10
        while started and time.monotonic() < end:
            started = [p for p in started if running(p)]
            time.sleep(0.05)
        if self.service is not None:
            self.service.terminate()
            try:
                self.service.wait(10)
            except subprocess.TimeoutExpired:
                self.service.kill()
                self.service.wait()
            self.service = None
        if self.log is not None:
            self.log.close()
            self.log = None
        if self.display is not None:
            self.display.close()
            self.display = None

    def add_page_script(self, source):
        return self.site.add_page_script(source)

    def remove_page_script(self, identifier):
        self.site.remove_page_script(identifier)

    def console(self):
        try:
            return self.run(scripts.body('take_console'), []) or []
        except BrowserGone:
            raise
        except BrowserError:
            return []  # a page on its way: nothing said there yet

    def set_viewport(self, width, height):
        """The window, by as much as its frame and toolbar take."""
        def inner():
            return self.run('return [innerWidth, innerHeight]', [])
        for _ in range(5):
            size = inner()
            if size == [width, height]:
                return
            self.resize_window(width - size[0], height - size[1])
            try:
                wait_for(lambda: inner() != size, 5, 'the window to take its new size')
            except AssertionError:
                raise unittest.SkipTest(
                    "WebKitGTK's MiniBrowser window cannot hold a page of %dx%d (it stays "
                    "%dx%d)" % (width, height, size[0], size[1])) from None
        raise AssertionError('the window has not taken a page of %dx%d: %s' % (
            width, height, inner()))

    @translated
    def resize_window(self, wider, higher):
        window = self.driver.get_window_size()
        self.driver.set_window_size(window['width'] + wider, window['height'] + higher)

    @translated
    def hide_page(self):
        """MiniBrowser has no tabs: another window, and the page's minimised."""
        driver = self.driver
        self.hidden_from = driver.current_window_handle
        driver.switch_to.new_window('window')
        other = driver.current_window_handle
        driver.switch_to.window(self.hidden_from)
        driver.minimize_window()
        driver.switch_to.window(other)

    @translated
    def show_page(self):
        self.driver.close()
        self.driver.switch_to.window(self.hidden_from)
        self.driver.set_window_rect(x=0, y=0)  # shown again
