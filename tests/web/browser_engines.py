# browser_engines.py -- the two engines beside Chromium that browser_harness.py's Browser
# drives, each behind the same selenium-like driver the tests use (driver.get, execute_script,
# find_element, switch_to, ActionChains(driver)...):
#   Firefox: Debian's firefox-esr over WebDriver BiDi, through puppeteer-core in a node
#     process of its own (firefox_bridge.js, one JSON command a line). Debian has no
#     geckodriver, and selenium cannot speak BiDi alone.
#   WebKit: Debian's WebKitGTK MiniBrowser through WebKitWebDriver (webkit2gtk-driver) and
#     python3-selenium's WebKitGTK options, on an Xvfb of its own.
import json
import os
import select
import socket
import subprocess
import time

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, WebDriverException
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement

HERE = os.path.dirname(os.path.abspath(__file__))
BRIDGE = os.path.join(HERE, 'firefox_bridge.js')
PUPPETEER = os.path.join(HERE, 'puppeteer', 'node_modules', 'puppeteer-core')
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'



# How ActionChains names an element it moves to.
ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'


class FirefoxElement(WebElement):
    """An element found by its id in the current frame (a WebElement, so that ActionChains
    takes it)."""

    def __init__(self, driver, element_id):
        super().__init__(driver, element_id)
        self.driver = driver

    @property
    def text(self):
        return self.driver.command('text', element=self.id)

    def click(self):
        self.driver.command('click', element=self.id)

    def is_displayed(self):
        return self.driver.command('displayed', element=self.id)


class FirefoxSwitch:
    def __init__(self, driver):
        self.driver = driver

    def frame(self, element):
        self.driver.command('frame', element=element.id)

    def default_content(self):
        self.driver.command('topFrame')

    def new_window(self, kind='tab'):
        self.driver.current_window_handle = self.driver.command('newTab')

    def window(self, handle):
        self.driver.command('switchTab', handle=handle)
        self.driver.current_window_handle = handle


class FirefoxDriver:
    """Firefox through firefox_bridge.js, answering the part of selenium's WebDriver that the
    tests use. A command that fails raises WebDriverException, as selenium's would."""

    def __init__(self, profile, width, height, log_path, prefs=None):
        if not os.path.isdir(PUPPETEER):
            raise RuntimeError('puppeteer-core is not installed: PUPPETEER_SKIP_DOWNLOAD=1 '
                               'npm ci --prefix tests/web/puppeteer')
        self.log_file = open(log_path, 'wb')
        # No crash reporter: its helper would outlive the test, and a crash fails it anyway.
        self.process = subprocess.Popen(['node', BRIDGE], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log_file,
                                        env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1'))
        self.next_id = 0
        self.switch_to = FirefoxSwitch(self)
        self.timeout = 120
        try:
            self.current_window_handle = self.command('launch', profile=profile, width=width,
                                                      height=height, args=[],
                                                      prefs=prefs or {})
        except BaseException:
            self.quit()
            raise

    def command(self, cmd, **fields):
        if self.process is None:
            raise WebDriverException('Firefox has been closed')
        self.next_id += 1
        fields.update(id=self.next_id, cmd=cmd)
        try:
            self.process.stdin.write((json.dumps(fields) + '\n').encode())
            self.process.stdin.flush()
        except OSError as error:
            raise WebDriverException('the Firefox bridge has gone: %s' % error) from None
        end = time.monotonic() + self.timeout
        while True:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if ready:
                line = self.process.stdout.readline()
                if not line:
                    raise WebDriverException('the Firefox bridge has ended (exit %s); see %s' % (
                        self.process.poll(), self.log_file.name))
                answer = json.loads(line)
                if answer['id'] != self.next_id:
                    continue
                if 'error' in answer:
                    raise WebDriverException(answer['error'])
                return answer.get('value')
            if time.monotonic() > end:
                raise WebDriverException('Firefox did not answer %s in %d s' % (cmd, self.timeout))

    # What the tests use of selenium's WebDriver.
    def get(self, url):
        self.command('go', url=url, wait=self.wait_for_pages)

    wait_for_pages = True

    def execute_script(self, script, *args):
        return self.command('run', script=script, args=list(args), isAsync=False)

    def execute_async_script(self, script, *args):
        return self.command('run', script=script, args=list(args), isAsync=True)

    @property
    def title(self):
        return self.command('title')

    @property
    def page_source(self):
        return self.command('source')

    @property
    def window_handles(self):
        return self.command('handles')

    def find_element(self, by='id', value=None):
        if by != 'id':
            raise WebDriverException('the Firefox engine finds elements by id only')
        if not self.command('exists', element=value):
            raise NoSuchElementException('no element #%s' % value)
        return FirefoxElement(self, value)

    def close(self):
        self.command('closeTab')

    def execute(self, command, params=None):
        """ActionChains' actions: keys, and clicks on an element."""
        if command == Command.W3C_CLEAR_ACTIONS:
            return None
        if command != Command.W3C_ACTIONS:
            raise WebDriverException('the Firefox engine cannot do %s' % command)
        sources = params['actions']
        ticks = max(len(s['actions']) for s in sources)
        keys = []
        for tick in range(ticks):
            for source in sources:
                if tick >= len(source['actions']):
                    continue
                action = source['actions'][tick]
                if action['type'] in ('keyDown', 'keyUp'):
                    value = action['value']
                    # WebDriver's own key values (selenium's Keys), which puppeteer passes on
                    # to Firefox as they are: one character each.
                    keys.append(['down' if action['type'] == 'keyDown' else 'up', value])
                elif action['type'] == 'pointerMove' and action.get('origin') not in (
                        None, 'viewport', 'pointer'):
                    origin = action['origin']
                    element_id = origin.id if isinstance(origin, FirefoxElement) else (
                        origin.get(ELEMENT) if isinstance(origin, dict) else None)
                    if element_id is None:
                        raise WebDriverException('the Firefox engine clicks elements it found')
                    if keys:
                        self.command('keys', actions=keys)
                        keys = []
                    self.command('click', element=element_id)
        if keys:
            self.command('keys', actions=keys)
        return None

    def quit(self):
        if self.process is not None:
            try:
                self.process.stdin.close()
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


def running(pid):
    """Whether process pid is still there and not yet ended (a zombie)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


def listening(port):
    try:
        socket.create_connection(('127.0.0.1', port), timeout=1).close()
        return True
    except OSError:
        return False


class Xvfb:
    """An X server of its own on a free display (Xvfb -displayfd), ended with close()."""

    def __init__(self, width=2560, height=1600):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-screen', '0', '%dx%dx24' % (width, height),
             '-nolisten', 'tcp', '-noreset'], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b''
        end = time.monotonic() + 20
        while not number.endswith(b'\n') and time.monotonic() < end:
            ready, _, _ = select.select([read], [], [], 1)
            if ready:
                chunk = os.read(read, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read)
        self.window_manager = None
        if not number.strip():
            self.close()
            raise RuntimeError('Xvfb did not start')
        self.display = ':' + number.decode().strip()

    def start_window_manager(self, folder):
        """Openbox, as the desktop tests have it: without a window manager no window gets the
        keyboard's focus, and no page has it (document.hasFocus()). It is ready once it runs
        its --startup command, just before its main loop."""
        ready = os.path.join(folder, '.openbox-ready')
        self.window_manager = subprocess.Popen(
            ['openbox', '--sm-disable', '--startup', 'touch ' + ready],
            env=dict(os.environ, DISPLAY=self.display,
                     XDG_CONFIG_HOME=os.path.join(folder, '.config')),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 20
        while not os.path.exists(ready):
            if time.monotonic() > end or self.window_manager.poll() is not None:
                raise RuntimeError('openbox did not start on ' + self.display)
            time.sleep(0.05)

    def close(self):
        if self.window_manager is not None:
            self.window_manager.terminate()
            self.window_manager.wait()
            self.window_manager = None
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            self.process = None


class WebKitDriver:
    """MiniBrowser through WebKitWebDriver on its own Xvfb; `driver` is selenium's Remote
    driver for it; WebKitWebDriver's own output goes to `console_log`."""

    def __init__(self, folder, port, wait_for_pages=True):
        self.xvfb = Xvfb()
        self.console_log = os.path.join(folder, '.webkit-driver-log')
        self.service = None
        self.driver = None
        try:
            self.xvfb.start_window_manager(folder)
            env = dict(os.environ, DISPLAY=self.xvfb.display, GDK_BACKEND='x11',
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
            for attempt in range(3):
                if attempt > 0:
                    from browser_harness import free_port
                    port = free_port()
                self.service = subprocess.Popen(
                    ['/usr/bin/WebKitWebDriver', '--port=%d' % port], stdout=self.log,
                    stderr=subprocess.STDOUT, env=env)
                end = time.monotonic() + 20
                while not listening(port) and self.service.poll() is None:
                    if time.monotonic() > end:
                        raise RuntimeError('WebKitWebDriver did not start: see ' +
                                           self.console_log)
                    time.sleep(0.05)
                if self.service.poll() is None:
                    try:
                        self.driver = webdriver.Remote(
                            command_executor='http://127.0.0.1:%d' % port, options=options)
                    except Exception:  # noqa: BLE001 -- whatever answered there
                        if self.service.poll() is None:
                            raise  # our driver's own answer
                if self.service.poll() is None and self.driver is not None:
                    break
                # Ours ended: it could not listen there, as another process (another test's
                # browser or server) took the port between free_port and its start. What
                # answered there is not ours; another port.
                self.driver = None
            else:
                raise RuntimeError('WebKitWebDriver did not start: see ' + self.console_log)
        except BaseException:
            self.close()
            raise

    def close(self):
        from browser_harness import descendants  # (which imports this module)
        # MiniBrowser and its network and web processes: waited for below, so that none
        # still writes into the test's folder when it is removed.
        started = descendants(self.service.pid) if self.service is not None else []
        if self.driver is not None:
            try:
                self.driver.quit()
            except (WebDriverException, OSError):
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
        self.xvfb.close()
