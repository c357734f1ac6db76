#!/usr/bin/python3
# offline_test.py -- the browser version as an installable web app: its manifest, the service
# worker that keeps the built site, a visit with the server gone that still shows the title
# and plays, and a new build taken up by the next visit, its old cache deleted. By hand:
#   TALVORIN_WEB_SITE=build-web/site /usr/bin/python3 tests/web/offline_test.py [-v]
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from browser_harness import Browser, first_difference, replay_frame, settings_from_environment, wait_for

SITE, REPLAY, ROOT = settings_from_environment()

# The service worker's caches and what each holds, once the worker controls the page.
CACHES = """
var done = arguments[arguments.length - 1];
navigator.serviceWorker.ready.then(function() {
  return caches.keys();
}).then(function(names) {
  return Promise.all(names.map(function(name) {
    return caches.open(name).then(function(cache) { return cache.keys(); }).then(function(keys) {
      return [name, keys.map(function(r) { return r.url.replace(location.origin + '/', ''); })];
    });
  }));
}).then(function(found) {
  done({caches: found, controlled: !!navigator.serviceWorker.controller});
}, function(error) { done({error: String(error)}); });"""


def rebuild(site, folder):
    """Another build of the same site, as tools/web_site.py makes it from what em++ linked:
    its page differs by a comment. Returns the new site's folder."""
    linked, out = os.path.join(folder, 'linked'), os.path.join(folder, 'site')
    os.makedirs(linked)
    with open(os.path.join(site, 'index.html')) as f:
        page = f.read()
    page = re.sub(r'src="index\.js\?v=\w+"', 'src="index.js"', page)
    page = re.sub(r'data-build="\w+"', 'data-build=""', page)
    with open(os.path.join(linked, 'index.html'), 'w') as f:
        f.write(page.replace('</body>', '<!-- the next build -->\n</body>'))
    for name in ('index.js', 'index.wasm', 'index.data'):
        shutil.copy(os.path.join(site, name), linked)
    subprocess.run(['/usr/bin/python3', os.path.join(ROOT, 'tools', 'web_site.py'), linked, out],
                   check=True, stdout=subprocess.DEVNULL)
    return out


class OfflineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(SITE)
        cls.title = replay_frame(REPLAY, ROOT, '1\n1\n', 2)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def build_of_page(self):
        return self.browser.js('return document.documentElement.dataset.build')

    def caches(self):
        return self.browser.driver.execute_async_script(CACHES)

    def plays(self):
        """The title shows; Enter starts a game (the title goes)."""
        tv = self.browser
        wait_for(lambda: tv.read_canvas(0, 400, 1920, 40) == self.title[4 * 1920 * 400:4 * 1920 * 440],
                 what='the title')
        ActionChains(tv.driver).key_down(Keys.RETURN).key_up(Keys.RETURN).perform()
        wait_for(lambda: tv.read_canvas(0, 400, 1920, 40) != self.title[4 * 1920 * 400:4 * 1920 * 440],
                 what='play')
        self.assertEqual(tv.state(), 'running')

    def test_manifest_names_the_app_and_its_icons(self):
        with urllib.request.urlopen(self.browser.base + 'manifest.webmanifest') as response:
            manifest = json.load(response)
        self.assertEqual((manifest['name'], manifest['display'], manifest['orientation']),
                         ('TALVORIN', 'fullscreen', 'landscape'))
        for icon in manifest['icons']:
            with urllib.request.urlopen(self.browser.base + icon['src']) as response:
                data = response.read()
            side = int.from_bytes(data[16:20], 'big')
            self.assertEqual(icon['sizes'], '%dx%d' % (side, side))
        self.assertEqual({icon['sizes'] for icon in manifest['icons']}, {'192x192', '512x512'})

    def test_second_visit_offline_then_a_new_build(self):
        tv = self.browser
        tv.open()
        build = self.build_of_page()
        self.assertRegex(build, r'^[0-9a-f]{16}$')
        found = wait_for(lambda: (lambda c: c if c.get('caches') else None)(self.caches()),
                         what='the cache')
        self.assertEqual(found['caches'][0][0], 'talvorin-' + build)
        self.assertEqual(sorted(found['caches'][0][1]), sorted([
            'index.html', 'index.js?v=' + build, 'index.wasm?v=' + build,
            'index.data?v=' + build, 'manifest.webmanifest', 'icons/icon-192.png',
            'icons/icon-512.png']))

        # No server at all: the page, the game and its pictures come from the cache.
        tv.stop_server()
        tv.open()
        self.assertEqual(self.build_of_page(), build)
        self.plays()
        self.assertEqual(tv.console_errors(), [])

        # The server back with a new build: the next visit shows it, and the old cache goes.
        with tempfile.TemporaryDirectory() as folder:
            tv.serve_site(rebuild(SITE, folder))
            tv.start_server()
            tv.open()
            new = self.build_of_page()
            self.assertNotEqual(new, build)
            self.plays()
            wait_for(lambda: [c[0] for c in self.caches()['caches']] == ['talvorin-' + new],
                     40, 'only the new cache')
            self.assertIn('<!-- the next build -->', tv.driver.page_source)
            # And that build plays offline too.
            tv.stop_server()
            tv.open()
            self.assertEqual(self.build_of_page(), new)
            self.plays()
            tv.serve_site(SITE)
            tv.start_server()


if __name__ == '__main__':
    unittest.main()
