"""Chromium: Debian's chromium, headless, through /usr/bin/chromedriver and python3-selenium
(never a downloaded driver or browser), and Chromium's DevTools protocol for what WebDriver
has no command for: the viewport, a touch screen and its touches, scripts before a page's
own, the accessibility tree, and what the benchmark reads (the page thread's tasks, the
processes, the heap)."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from engines.selenium_session import (PAGE_LOAD_LIMIT, SeleniumSession, limit_commands,
                                      translated)
from harness.processes import descendants

# Offline and quiet: no sign-in, updates, sync or QUIC probes; software drawing.
FLAGS = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
         '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-extensions',
         '--window-size=1280,800']


class Engine(SeleniumSession):
    NAME = 'Chromium'
    CANNOT = {}

    def __init__(self, site, width, height, wait_for_pages, headless):
        self.fingers = set()  # the fingers touching the page
        self.hidden_from = None
        self.performance = False
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        # Headful (a window on DISPLAY) for what is measured on an X server.
        flags = FLAGS if headless else [f for f in FLAGS if not f.startswith('--headless')]
        for flag in flags + ['--user-data-dir=%s/.profile' % site.folder]:
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        if not wait_for_pages:
            options.page_load_strategy = 'none'
        limit_commands()
        # An explicit driver path: selenium never looks for, or downloads, one itself.
        self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        try:
            self.driver.set_page_load_timeout(PAGE_LOAD_LIMIT)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.driver is not None:
            self.driver.quit()
            self.driver = None

    def devtools(self, method, params=None):
        return self.driver.execute_cdp_cmd(method, params or {})

    def go(self, url):
        self.lift_fingers()
        super().go(url)

    @translated
    def lift_fingers(self):
        """Before a page is left: the fingers still down are taken off it (touchcancel).
        While one was held from the last page, Chromium let no touch of the next through."""
        if self.fingers:
            self.fingers = set()
            self.devtools('Input.dispatchTouchEvent', {'type': 'touchCancel', 'touchPoints': []})

    @translated
    def set_viewport(self, width, height):
        self.devtools('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})

    @translated
    def emulate_touch_screen(self, width, height):
        self.devtools('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        self.devtools('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True})

    @translated
    def touch(self, kind, points):
        self.devtools('Input.dispatchTouchEvent', {
            'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': finger}
                                          for finger, x, y in points]})
        if kind == 'touchStart':
            self.fingers |= {finger for finger, _, _ in points}
        elif kind == 'touchEnd':
            self.fingers -= {finger for finger, _, _ in points}

    @translated
    def add_page_script(self, source):
        return self.devtools('Page.addScriptToEvaluateOnNewDocument',
                             {'source': source})['identifier']

    @translated
    def remove_page_script(self, identifier):
        self.devtools('Page.removeScriptToEvaluateOnNewDocument', {'identifier': identifier})

    @translated
    def console(self):
        return self.driver.get_log('browser')

    @translated
    def hide_page(self):
        self.hidden_from = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')

    @translated
    def show_page(self):
        self.driver.close()
        self.driver.switch_to.window(self.hidden_from)

    @translated
    def accessible_names(self, role):
        tree = self.devtools('Accessibility.getFullAXTree')['nodes']
        return [n['name']['value'] for n in tree
                if n.get('role', {}).get('value') == role and not n.get('ignored')]

    @translated
    def page_thread_seconds(self):
        if not self.performance:
            self.devtools('Performance.enable')
            self.performance = True
        metrics = self.devtools('Performance.getMetrics')['metrics']
        return next(m['value'] for m in metrics if m['name'] == 'TaskDuration')

    def processes(self):
        """{pid: kind} of Chromium's processes (browser, renderer, gpu-process, utility...)."""
        found = {}
        for child in descendants(self.driver.service.process.pid):
            try:
                with open('/proc/%d/cmdline' % child, 'rb') as f:
                    words = f.read().replace(b'\0', b' ').split()  # forks rewrite it spaced
            except OSError:
                continue
            found[child] = next((w[7:].decode() for w in words if w.startswith(b'--type=')),
                                'browser')
        return found

    @translated
    def collect_garbage(self):
        self.devtools('HeapProfiler.collectGarbage')

    @translated
    def page_heap_bytes(self):
        return self.devtools('Runtime.getHeapUsage')['usedSize']
