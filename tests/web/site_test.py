#!/usr/bin/python3
# site_test.py -- the built site and its server: precompressed copies sent to browsers that
# take them, types and caching headers (ServerTest); the installable web app: its manifest,
# the service worker that keeps the built site, a visit with the server gone, answering with
# an error or too slow that still shows the title and plays, and a new build taken up by the
# next visit while an old page still open keeps its build's cache until it closes
# (OfflineTest). By hand:
#   TALVORIN_WEB_SITE=build-web/site /usr/bin/python3 tests/web/site_test.py [-v] [Class]
import gzip
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from browser import Browser
from harness import scripts
from harness.pictures import replay_frame
from harness.program import main
from harness.site import SERVER, free_port, settings_from_environment, site_files
from harness.waits import wait_for

SITE, REPLAY, ROOT = settings_from_environment()


def step(what):
    """Says where a long test has got to, so that one stopped on the way shows it."""
    print('  step: ' + what, file=sys.stderr, flush=True)


def rebuild(site, folder):
    """Another build of the same site, made by tools/web_site.py from what em++ linked for it
    (the folders beside the site): its page differs by a comment. Returns the new site's
    folder."""
    build = os.path.dirname(os.path.abspath(site))
    linked, out = os.path.join(folder, 'linked'), os.path.join(folder, 'site')
    shutil.copytree(os.path.join(build, 'linked'), linked)
    with open(os.path.join(linked, 'index.html')) as f:
        page = f.read()
    with open(os.path.join(linked, 'index.html'), 'w') as f:
        f.write(page.replace('</body>', '<!-- the next build -->\n</body>'))
    subprocess.run(['/usr/bin/python3', os.path.join(ROOT, 'tools', 'web_site.py'), linked,
                    os.path.join(build, 'plain', 'linked'), out],
                   check=True, stdout=subprocess.DEVNULL)
    return out


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.server = subprocess.Popen(['/usr/bin/python3', SERVER, SITE, '--port', str(cls.port),
                                       '--quiet'])
        wait_for(lambda: cls.get('/')[0] == 200, 10, 'the server')

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()

    @classmethod
    def get(cls, path, headers=None, method='GET'):
        connection = http.client.HTTPConnection('127.0.0.1', cls.port, timeout=10)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        except OSError:
            return None, {}, b''
        finally:
            connection.close()

    def original(self, name):
        with open(os.path.join(SITE, name), 'rb') as f:
            return f.read()

    def test_compressed_copies_types_and_caching(self):
        named = {name: entry[0] for name, entry in site_files(SITE)['files'].items()}
        brotli = shutil.which('brotli')
        # (address, Accept-Encoding, encoding sent, type, kept for good)
        for path, accepts, encoding, kind, kept in [
                ('/', 'gzip, deflate, br', 'br', 'text/html', False),
                ('/index.html', 'gzip', 'gzip', 'text/html', False),
                ('/' + named['index.js'], 'gzip, br', 'br', 'text/javascript', True),
                ('/' + named['index.wasm'], 'gzip;q=1.0', 'gzip', 'application/wasm', True),
                ('/' + named['index-simd.wasm'], '', None, 'application/wasm', True),
                ('/' + named['img/GameOver.png'], 'gzip, br', None, 'image/png', True),
                ('/' + named['preview.webp'], 'gzip, br', None, 'image/webp', True),
                ('/sw.js', 'gzip, br', 'br', 'text/javascript', False),
                ('/' + named['manifest.webmanifest'], 'gzip', 'gzip', 'application/manifest+json',
                 True),
                ('/' + named['icons/icon-192.png'], 'gzip, br', None, 'image/png', True)]:
            with self.subTest(path=path, accepts=accepts):
                if encoding == 'br' and not brotli:
                    encoding = 'gzip'
                status, headers, body = self.get(path, {'Accept-Encoding': accepts})
                self.assertEqual(status, 200)
                self.assertEqual(headers.get('Content-Encoding'), encoding)
                self.assertTrue(headers['Content-Type'].startswith(kind), headers['Content-Type'])
                self.assertEqual(headers['Vary'], 'Accept-Encoding')
                self.assertEqual(headers['Cache-Control'], 'public, max-age=31536000, immutable'
                                 if kept else 'no-cache')
                self.assertEqual(int(headers['Content-Length']), len(body))
                if encoding == 'gzip':
                    body = gzip.decompress(body)
                elif encoding == 'br':
                    body = subprocess.run([brotli, '-d', '-c'], input=body, check=True,
                                          stdout=subprocess.PIPE).stdout
                name = path.split('?')[0].strip('/') or 'index.html'
                self.assertEqual(body, self.original(name))
        # The compressed copies are smaller; the pictures have none.
        for name in ('index.html', named['index.js'], named['index.wasm']):
            self.assertLess(os.path.getsize(os.path.join(SITE, name + '.gz')),
                            os.path.getsize(os.path.join(SITE, name)) / 2)
        self.assertFalse(os.path.exists(os.path.join(SITE, named['img/GameOver.png'] + '.gz')))

    def test_asked_again_answers_not_modified_and_nothing_outside_is_served(self):
        status, headers, _ = self.get('/index.html', {'Accept-Encoding': 'gzip'})
        status, again, body = self.get('/index.html', {'Accept-Encoding': 'gzip',
                                                       'If-None-Match': headers['ETag']})
        self.assertEqual((status, body, again['Cache-Control']), (304, b'', 'no-cache'))
        status, _, body = self.get('/index.html', {'If-None-Match': headers['ETag']})
        self.assertEqual(status, 200, 'another encoding is another ETag')
        script = site_files(SITE)['files']['index.js'][0]
        status, headers, body = self.get('/' + script, method='HEAD')
        self.assertEqual((status, body), (200, b''))
        self.assertEqual(int(headers['Content-Length']), len(self.original(script)))
        for path in ['/missing.js', '/../CMakeLists.txt', '/%2e%2e/%2e%2e/etc/passwd',
                     '/icons/../../README.md', '/.hidden', '/index.js.gz/']:
            with self.subTest(path=path):
                self.assertEqual(self.get(path)[0], 404)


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
        return self.browser.call('cache_names')

    def cache_names(self):
        return sorted(self.caches().get('names', []))

    def workers(self):
        return self.browser.call('workers')

    def settled(self, build):
        """Waits until the worker of the page's build is in charge: the page controlled, and
        that build's cache the only one (the worker deletes the others once it is)."""
        seen = {}

        def look():
            seen['caches'] = self.caches()
            return seen['caches'].get('controlled') and seen['caches'].get('names') == [
                'talvorin-' + build]
        try:
            wait_for(look, 30, 'only the cache of build ' + build)
        except AssertionError as error:
            raise AssertionError('%s; last seen: %s; the workers: %s' % (
                error, seen.get('caches'), self.workers())) from None

    def plays(self):
        """The title shows; Enter starts a game (the title goes)."""
        tv = self.browser
        wait_for(lambda: tv.read_canvas(0, 400, 1920, 40) == self.title[4 * 1920 * 400:4 * 1920 * 440],
                 what='the title')
        tv.tap('Enter')
        wait_for(lambda: tv.read_canvas(0, 400, 1920, 40) != self.title[4 * 1920 * 400:4 * 1920 * 440],
                 what='play')
        self.assertEqual(tv.state(), 'running')

    def test_manifest_names_the_app_and_its_icons(self):
        manifest = site_files(SITE)['files']['manifest.webmanifest'][0]
        with urllib.request.urlopen(self.browser.base + manifest) as response:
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
        step('first visit')
        tv.open()
        build = self.build_of_page()
        self.assertRegex(build, r'^[0-9a-f]{16}$')
        self.settled(build)
        files = self.browser.call('cache_files', 'talvorin-' + build)
        self.assertEqual(sorted(files), sorted(['index.html'] + [
            entry[0] for entry in site_files(SITE)['files'].values()]))

        # No server at all: the page, the game and its pictures come from the cache.
        step('second visit, offline')
        tv.stop_server()
        tv.open()
        self.assertEqual(self.build_of_page(), build)
        self.plays()
        self.assertEqual(tv.console_errors(), [])

        old_page = tv.window()
        self.assertTrue(tv.js('return !!(window.oldWorker = navigator.serviceWorker.controller)'))

        # The server back with a new build, visited in a second window while the old page stays
        # open in the first: the new visit shows the new build.
        try:
            with tempfile.TemporaryDirectory() as folder:
                tv.serve_site(rebuild(SITE, folder))
                tv.start_server()
                step('third visit in a second window, a new build on the server')
                new_page = tv.open_window()
                fetches = tv.add_page_script(scripts.page_script('fetches_as_a_worker_installs'))
                tv.open()
                tv.remove_page_script(fetches)
                new = self.build_of_page()
                self.assertNotEqual(new, build)
                self.plays()
                self.assertIn('<!-- the next build -->',
                              tv.js('return document.documentElement.outerHTML'))
                # The page registers the new build's service worker, which takes over the old
                # page too; that page runs the old build, so its cache stays, and the old page
                # still gets its files, which the server no longer has.
                step('the new service worker, the old page still open')
                tv.switch_to(old_page)
                try:
                    wait_for(lambda: tv.js('var w = navigator.serviceWorker.controller; return '
                                           '!!w && w !== window.oldWorker && '
                                           'w.state === "activated"'),
                             30, 'the new service worker in charge of the old page')
                except AssertionError as error:
                    raise AssertionError('%s; the workers: %s' % (error, self.workers())) from None
                self.assertEqual(self.cache_names(),
                                 sorted(['talvorin-' + build, 'talvorin-' + new]))
                wasm, size = site_files(SITE)['files']['index.wasm']
                self.assertEqual(tv.call('fetched', wasm), size)
                self.assertEqual((self.build_of_page(), tv.state()), (build, 'running'))

                # Once no page runs the old build, the next visit deletes its cache.
                step('the old page closed, another visit')
                tv.close_window()
                tv.switch_to(new_page)
                # (Polled: a tab that was in the background may have had its timers held back.)
                wait_for(lambda: tv.js('return window.fetchesAsTheWorkerInstalled') == 5, 30,
                         'the five fetches as the worker installed')
                tv.open()
                self.assertEqual(self.build_of_page(), new)
                wait_for(lambda: self.cache_names() == ['talvorin-' + new], 30,
                         'only the new cache')
                # And that build plays offline too.
                step('fourth visit, offline')
                tv.stop_server()
                tv.open()
                self.assertEqual(self.build_of_page(), new)
                self.plays()
        finally:
            # The next test finds the first build served again.
            tv.stop_server()
            tv.serve_site(SITE)
            tv.start_server()

    def test_server_errors_play_the_cached_game(self):
        tv = self.browser
        step('a visit')
        tv.open()
        build = self.build_of_page()
        self.settled(build)
        try:
            # What the server does then, as network_server.py's options: an error for
            # everything, a missing page, a page that comes too late.
            for network in (['--fail-all', '503'], ['--fail', 'index.html=404'],
                            ['--hold', 'index.html=10000']):
                with self.subTest(network=network):
                    step('a visit, the server with ' + ' '.join(network))
                    tv.stop_server()
                    tv.start_server(network=network)
                    tv.open()
                    self.assertEqual(self.build_of_page(), build)
                    self.plays()
        finally:
            tv.stop_server()
            tv.start_server(network=None)


if __name__ == '__main__':
    main()
