"""A browser driven through python3-selenium over classic WebDriver: what the adapters of
the engines with a WebDriver server of their own share (chromium.py: chromedriver;
webkit.py: WebKitWebDriver). Nothing here is one engine's: each adapter starts its driver
as `driver` and adds what is its own. Every selenium error becomes a BrowserError, or
BrowserGone where it says the page or the session is lost."""
import functools

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection

from harness.keys import webdriver_key
from harness.waits import BrowserError, BrowserGone

# selenium waits for a driver's answer to a command without a limit of its own: a driver
# stuck on a browser that no longer answers would hold a test until CTest ends it unseen.
# Every command fails after this long, well past the page load (PAGE_LOAD_LIMIT) and
# script (30 s) limits inside which the drivers themselves answer.
COMMAND_LIMIT = 120
# A page that never finishes loading fails its step, named, rather than holding the test
# until CTest's timeout ends it without a word.
PAGE_LOAD_LIMIT = 60
# What the drivers say of a page whose process crashed or a session that ended.
GONE = ('page crash', 'session deleted', 'invalid session id', 'target closed',
        'has been closed')


def limit_commands():
    RemoteConnection.set_timeout(COMMAND_LIMIT)


def failure(error):
    said = str(error)
    return (BrowserGone if any(w in said.lower() for w in GONE) else BrowserError)(said)


def translated(method):
    """The method with selenium's errors as the harness's."""
    @functools.wraps(method)
    def call(self, *args, **kwargs):
        try:
            return method(self, *args, **kwargs)
        except WebDriverException as error:
            raise failure(error) from None
    return call


class SeleniumSession:
    driver = None

    @translated
    def go(self, url):
        self.driver.get(url)

    @translated
    def run(self, script, args):
        return self.driver.execute_script(script, *args)

    @translated
    def keys(self, actions):
        chain = ActionChains(self.driver)
        for kind, name in actions:
            (chain.key_down if kind == 'down' else chain.key_up)(webdriver_key(name))
        chain.perform()

    @translated
    def click(self, selector):
        ActionChains(self.driver).click(
            self.driver.find_element(By.CSS_SELECTOR, selector)).perform()

    @translated
    def new_page(self):
        self.driver.switch_to.new_window('window')
        return self.driver.current_window_handle

    @translated
    def use_page(self, handle):
        self.driver.switch_to.window(handle)

    @translated
    def close_page(self):
        self.driver.close()

    @translated
    def page(self):
        return self.driver.current_window_handle

    @translated
    def version(self):
        capabilities = self.driver.capabilities
        return '%s %s' % (capabilities.get('browserName'), capabilities.get('browserVersion'))

    @translated
    def screenshot(self):
        return self.driver.get_screenshot_as_png()
