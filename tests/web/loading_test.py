#!/usr/bin/python3
# loading_test.py -- the browser version loading over a network that network_server.py puts
# between the site and the browser: every file sent once on a first visit, in the order play
# needs them (the title's preview first, then the game's code and play's pictures, then the
# title's picture, the end screens last); a slow network shows the page's words and progress,
# then the title's preview, then the game, playable with the page's title still over it and
# while the rest still arrives; the title's picture, when it comes after the game's title
# frame, is drawn from the frame after it lands, with the page's title over the game's until
# then; an end screen that has not arrived shows the loading line until it has; pictures
# answered 404 or cut off play as on the desktop with those files missing; a load that cannot
# go on says so; keys pressed before the game has started reach it. By hand:
#   TALVORIN_WEB_SITE=build-web/site /usr/bin/python3 tests/web/loading_test.py [-v] [Class]
import collections
import os
import shutil
import tempfile
import unittest
import urllib.parse

from browser import FAKE_DISPLAY, NO_WASM_ENGINE, Browser
from harness import scripts
from harness.key_scripts import first_frames, regression_script
from harness.pictures import first_difference, picture_names, replay_frame
from harness.program import main
from harness.site import settings_from_environment, site_files
from harness.waits import wait_for

SITE, REPLAY, ROOT = settings_from_environment()
IMAGES = os.path.join(ROOT, 'img')
PICTURES = ['/' + name for name in picture_names(ROOT)]
TITLE = '/img/GameTitle.png'
PREVIEW = '/preview.webp'
# The pictures play does not wait for, fetched after play's: the title, then these.
END_SCREENS = ['/img/GameClear.png', '/img/GameOver.png']
# What play needs: the game's code (the SIMD build's wasm, which Chromium runs, and the
# game's worker) and its pictures. Names as network_server.py logs them: no build.
PLAY = {'/index.js', '/index-simd.wasm', '/game_worker.js'} | set(PICTURES) - set(
    END_SCREENS) - {TITLE}
# The page's icon where a browser fetches it for itself as it likes (Firefox, for its tab):
# no file of the page's.
BROWSERS_ICON = '/icons/icon-192.png'
# What the page itself asks for and shows first.
PAGE = {'/index.html', PREVIEW}
# What the service worker fetches itself once every picture is in: the plain wasm, the web
# app's files and itself.
KEPT_ONLY = {'/sw.js', '/index.wasm', '/manifest.webmanifest', '/icons/icon-192.png',
             '/icons/icon-512.png'}
SITE_FILES = PAGE | PLAY | set(PICTURES) | KEPT_ONLY

# The slow profile: about a slow 4G link (Lighthouse's mobile one), 150 ms before each
# answer, 200 KB/s shared by all; and about 3G: 400 ms, 50 KB/s.
SLOW = ['--latency', '150', '--rate', '200000']
THREE_G = ['--latency', '400', '--rate', '50000']
# Longer than any test: a file held until the test releases it (Browser.release).
HELD = '600000'

# A canvas whose drawing fails: the game stops in its first frame.
BROKEN_CANVAS = scripts.page_script('broken_canvas')


def replay_without(files, script, frame):
    """Frame `frame` of `script` as talvorin-replay draws it with these pictures missing."""
    with tempfile.TemporaryDirectory() as root:
        shutil.copytree(IMAGES, os.path.join(root, 'img'))
        for name in files:
            os.remove(os.path.join(root, name.lstrip('/')))
        return replay_frame(REPLAY, root, script, frame)


class LoadingPage(unittest.TestCase):
    """A browser behind a network of the test's, and what the page shows as it loads."""

    def setUp(self):
        self.browser = None

    def tearDown(self):
        if self.browser is not None:
            self.browser.close()

    def start(self, network, page=None, engine=None):
        """A browser behind this network, with an engine that lacks what `engine` takes away
        (browser.py's stand-ins); it opens `page`, if given, without waiting for it to
        load: the test watches it load."""
        self.browser = Browser(SITE, network=network, wait_for_pages=page is None)
        if engine is not None:
            self.browser.imitate_engine(engine)
        if page is not None:
            self.browser.go(page)
        return self.browser

    def told(self):
        """What the page says once it says that the game cannot go on."""
        return wait_for(lambda: (lambda look: look if look['state'] == 'error' else None)(self.look()),
                        40, 'the page to say so')

    def look(self):
        """What a player sees of the page (js/look.js)."""
        return self.browser.call('look')

    def title_shown(self):
        return self.browser.js("return document.body.dataset.state === 'running' && "
                               "talvorin.stats().then(function(s) { return s.titleShownAt > 0; })")


class SlowNetworkTest(LoadingPage):
    """Over a network as slow as a phone's: the page has to show each stage while the next is
    still on its way, so this one runs in real time, on a machine of its own (CTest)."""

    def test_a_slow_network_shows_words_then_the_preview_then_the_game_then_its_title(self):
        for name, network in [('slow', SLOW), ('3G', THREE_G)]:
            with self.subTest(name):
                tv = self.start(network, 'index.html')
                first = wait_for(lambda: (lambda look: look if look['words'] else None)(self.look()),
                                 10, 'the page')
                self.assertEqual(first['words'], 'Loading…')
                self.assertIsNotNone(first['bar'])
                self.assertFalse(first['cover'])
                previewed = wait_for(lambda: (lambda look: look if look['preview'] else None)(
                    self.look()), 20, 'the preview')
                self.assertFalse(previewed['cover'])
                self.assertEqual(previewed['words'], 'Loading…')  # in a line below it
                # Playable as soon as play's files are in, the title still on screen: the
                # page's (its preview, or the picture once it has come) or the game's own.
                ready = wait_for(lambda: (lambda look: look if look['ready'] else None)(self.look()),
                                 60, "the game's title frame")
                self.assertEqual((ready['state'], ready['words']), ('running', 'Ready to play'))
                self.assertTrue(ready['preview'] or ready['cover'] or ready['taken'], ready)
                self.assertLess(ready['bar'], 1)
                if network is THREE_G:  # the whole load takes a minute there
                    tv.close()
                    self.browser = None
                    continue
                wait_for(lambda: self.look()['taken'], 60, "the game's title picture")
                # ... while the end screens still arrive: the line says so, and goes once
                # they have.
                taken = self.look()
                self.assertEqual((taken['cover'], taken['preview'], taken['state']),
                                 (False, False, 'running'))
                self.assertEqual(taken['words'], 'Ready to play')
                self.assertFalse(set(END_SCREENS) <= {a['path'] for a in tv.answers()})
                wait_for(lambda: self.look()['words'] == '', 60, 'the end screens')
                self.assertEqual(self.look()['state'], 'running')
                tv.close()
                self.browser = None


class LoadingTest(LoadingPage):
    """What is sent and in which order, and play before the title's picture and the end
    screens have come. Files come at once, fail, or are held until the test lets them go, and
    frames run when the test refreshes the display, so how fast the machine is changes
    nothing here."""

    def test_a_first_visit_sends_every_file_once_in_the_order_play_needs_them(self):
        tv = self.start(['--latency', '40', '--rate', '3000000'])
        tv.open()
        wait_for(self.title_shown, 30, 'the title')
        wait_for(lambda: tv.call('cached_count') == len(SITE_FILES) - 1,
                 30, "the service worker's cache")  # everything but sw.js itself
        answers = tv.answers()
        counts = collections.Counter(a['path'] for a in answers)
        # The page's own address aside: a typed address is kept in the browser's cache apart
        # from the same address fetched by a script, so the service worker asks for it again.
        self.assertLessEqual(counts.pop('/index.html'), 2)
        self.assertEqual({p: n for p, n in counts.items() if n > 1}, {}, 'sent more than once')
        counts['/index.html'] = 1
        self.assertEqual(set(counts), SITE_FILES)
        self.assertEqual({a['status'] for a in answers}, {200})
        done, asked = {}, {}
        for a in answers:  # the first time each was sent
            done.setdefault(a['path'], a['done'])
            asked.setdefault(a['path'], a['asked'])
        # The preview before the game's code and pictures (the page starts the game's worker
        # meanwhile); the title after all of play's files (once their answers have begun or
        # their last bytes are on their way, so that its own first bytes follow theirs), the
        # end screens once the title has come,
        # and what only the service worker keeps once every picture is in (the game's worker
        # among it where the page hosts the game).
        play, kept_only = PLAY, KEPT_ONLY
        if tv.host == 'page':
            play, kept_only = PLAY - {'/game_worker.js'}, KEPT_ONLY | {'/game_worker.js'}
        self.assertLess(asked[PREVIEW], min(asked[p] for p in play - {'/game_worker.js'}))
        self.assertGreater(asked[TITLE], max(asked[p] for p in play))
        for name in END_SCREENS:
            self.assertGreaterEqual(asked[name], done[TITLE], name)
        for name in kept_only - {BROWSERS_ICON}:
            self.assertGreaterEqual(asked[name], max(done[p] for p in PICTURES), name)
        self.assertEqual(tv.console_errors(), [])

    def test_enter_from_the_preview_plays_before_the_title_and_the_end_screens_arrive(self):
        held = sum((['--hold', name.lstrip('/') + '=' + HELD] for name in END_SCREENS), [])
        # The game's script held too until Enter has gone down, so that the page is still
        # loading then; the title's picture held for good, or let come.
        for name, title_held, press in [
                ('Enter held, the title held back', True,
                 lambda tv: tv.key_down('Enter')),
                ('Enter tapped', False, lambda tv: tv.tap('Enter'))]:
            with self.subTest(name):
                network = held + ['--hold', 'index.js=' + HELD]
                if title_held:
                    network += ['--hold', TITLE.lstrip('/') + '=' + HELD]
                tv = self.start(network, 'index.html')
                seen = wait_for(lambda: (lambda look: look if look['preview'] else None)(self.look()),
                                20, 'the preview')
                self.assertFalse(seen['started'])
                press(tv)
                tv.release('/index.js')
                # The game starts, shows its title once, and goes into play at once: the
                # title frame that read Enter is the last; the page's preview goes with it.
                wait_for(lambda: tv.js("return document.body.dataset.state === 'running' && "
                                       "talvorin.stats().then(function(s) { return s.frames >= 8; })"),
                         30, 'play')
                top = tv.read_canvas(0, 400, 1920, 40)
                title = replay_frame(REPLAY, ROOT, '1\n1\n', 2)[4 * 1920 * 400:4 * 1920 * 440]
                self.assertTrue(top != title, 'still on the title')  # not 150 KB of bytes
                played = wait_for(lambda: (lambda look: look if look['taken'] else None)(self.look()),
                                  10, 'the page to hand the canvas over')
                self.assertEqual((played['preview'], played['cover'], played['words']),
                                 (False, False, 'Ready to play'))
                # ... with the end screens still on their way, and the title if held.
                sent = {a['path'] for a in tv.answers()}
                self.assertEqual(sent & set(END_SCREENS), set())
                if title_held:
                    self.assertNotIn(TITLE, sent)
                tv.key_up('Enter')
                self.assertEqual(tv.console_errors(), [])
                tv.close()
                self.browser = None

    def test_the_title_coming_late_is_drawn_from_the_frame_after_it_lands(self):
        held = sum((['--hold', name.lstrip('/') + '=' + HELD] for name in END_SCREENS), [])
        for name, network in [('it arrives', ['--hold', TITLE.lstrip('/') + '=' + HELD]),
                              ('it never arrives', ['--fail', TITLE.lstrip('/') + '=404'])]:
            with self.subTest(name):
                tv = self.start(held + network)
                tv.add_page_script(FAKE_DISPLAY)
                tv.open()

                def frames(count):
                    self.assertEqual(wait_for(lambda: tv.call('refreshes', 60, count), 30,
                                              'the game to ask for a refresh')['frames'], count)

                def landed():  # the title's file has come to the game (or cannot be had)
                    return wait_for(lambda: tv.stats()['laterIn'] == 1, 30, 'the title file')

                def page_holds(holds):
                    wait_for(lambda: self.look()['preview'] == holds, 10,
                             'the preview %s' % ('shown' if holds else 'gone'))
                    look = self.look()
                    self.assertEqual((look['cover'], look['words']), (False, 'Ready to play'))

                script = '1\n1\n'
                if name == 'it never arrives':
                    landed()
                    frames(1)  # the title's frame: a missing picture, as on the desktop
                    page_holds(False)
                    self.assertIsNone(first_difference(tv.read_canvas(),
                                                       replay_without([TITLE], script, 2)))
                    tv.tap('Enter')
                    frames(2)
                    self.assertIsNone(first_difference(
                        tv.read_canvas(), replay_without([TITLE], script + '1 Enter\n1\n', 4)))
                    self.assertTrue(any('img/GameTitle.png: the download failed (HTTP 404)' in line
                                        for line in tv.console_lines()))
                    tv.close()
                    self.browser = None
                    continue
                # The title's frame without it: the page keeps its preview over the canvas,
                # the game plays (Enter), and the preview is back when Esc brings the title
                # back while the picture is still on its way.
                frames(1)
                page_holds(True)
                self.assertIsNone(first_difference(tv.read_canvas(),
                                                   replay_without([TITLE], script, 2)))
                tv.tap('Enter')
                frames(2)  # the title's frame that reads Enter, then play's first
                page_holds(False)
                tv.tap('Escape')
                frames(3)  # play's frame that reads Esc, Setup's, the title's
                page_holds(True)
                script += '1 Enter\n1\n1 Esc\n2\n'
                self.assertIsNone(first_difference(tv.read_canvas(),
                                                   replay_without([TITLE], script, 7)))
                # The picture lands: still the frame before on the canvas, and the preview
                # over it; the next frame shows the title, and the preview goes.
                tv.release(TITLE)
                landed()
                self.assertIsNone(first_difference(tv.read_canvas(),
                                                   replay_without([TITLE], script, 7)))
                look = self.look()  # the preview, or the page's own copy of the picture
                self.assertTrue(look['preview'] or look['cover'], look)
                frames(1)
                self.assertIsNone(first_difference(tv.read_canvas(),
                                                   replay_frame(REPLAY, ROOT, script + '1\n', 8)))
                page_holds(False)
                self.assertEqual(tv.console_errors(), [])
                tv.close()
                self.browser = None

    def test_pictures_that_do_not_arrive_count_as_missing(self):
        broken = {'/img/PlayerRightLife3.png': ['--fail', 'img/PlayerRightLife3.png=404'],
                  '/img/EnemyLife3.png': ['--cut', 'img/EnemyLife3.png=3000']}
        tv = self.start(sum(broken.values(), []))
        script = '1\n1 Enter\n20 Right Space\n10\n'
        tv.open('index.html?keys=' + urllib.parse.quote(script))
        self.assertEqual(int(wait_for(lambda: tv.js('return document.body.dataset.scriptDone'),
                                      60, 'the end of the script')), 32)
        self.assertEqual(tv.state(), 'running')
        self.assertIsNone(first_difference(tv.read_canvas(),
                                           replay_without(broken, script, 32)))
        said = [line for line in tv.console_lines() if 'talvorin:' in line]
        self.assertEqual(len(said), 2, said)
        self.assertIn('img/PlayerRightLife3.png: the download failed (HTTP 404)', said[0])
        self.assertIn('img/EnemyLife3.png: the download did not finish', said[1])

    def test_only_whole_answers_of_the_build_go_into_its_cache(self):
        # A file the page (or the game's worker) fetches and puts into the cache itself, and
        # one only the service worker fetches (the plain wasm, as Chromium runs the SIMD one):
        # each answered with an error, cut off, or whole but of another size. The service
        # worker's install then fails (the page is not cached whole): nothing of either is
        # kept, and what the page did put there is whole.
        files = site_files(SITE)['files']
        with open(os.path.join(SITE, files['img/Map/mapChip.png'][0]), 'rb') as f:
            other = f.read()  # a whole picture of another size
        for name, network, broken in [
                ('answered 404', ['--fail', 'img/PlayerRightLife3.png=404',
                                  '--fail', 'index.wasm=404'],
                 ['img/PlayerRightLife3.png', 'index.wasm']),
                ('cut off', ['--cut', 'img/EnemyLife3.png=3000', '--cut', 'index.wasm=30000'],
                 ['img/EnemyLife3.png', 'index.wasm']),
                ("another build's", [], ['preview.webp', 'index.wasm'])]:
            with self.subTest(name):
                tv = self.start(network)
                if not network:
                    for broken_name in broken:
                        tv.add_file(files[broken_name][0], other)
                tv.add_page_script(scripts.page_script('watch_install'))
                tv.open()
                self.assertEqual(wait_for(lambda: tv.js('return window.installEnded'), 30,
                                          "the service worker's install to end"), 'redundant')
                cached = tv.call('cached_sizes')
                self.assertIsInstance(cached, dict, cached)
                self.assertEqual({n for n in broken if files[n][0] in cached}, set(),
                                 'kept though not whole')
                self.assertEqual({address: size for address, size in cached.items()
                                  if address != 'index.html' and size != next(
                                      e[1] for e in files.values() if e[0] == address)}, {})
                fetched = {'index.js', 'index-simd.wasm', 'preview.webp'} | set(
                    site_files(SITE)['pictures'])
                if tv.host == 'worker':
                    fetched.add('game_worker.js')
                self.assertEqual({n for n in fetched - set(broken) if files[n][0] not in cached},
                                 set(), "what the page fetched whole, not in the cache")
                tv.close()
                self.browser = None

    def lose_by_contact(self, tv):
        """Plays lose_by_contact.txt's first frames with real keys on a display the test
        refreshes, up to the first game-over frame: the script of what the canvas shows."""
        script = first_frames(regression_script(ROOT, 'lose_by_contact'), 206)

        def frames(count):
            self.assertEqual(wait_for(lambda: tv.call('refreshes', 60, count), 30,
                                      'the game to ask for a refresh')['frames'], count)
        frames(1)  # the title: frame 2, after Setup's
        tv.tap('Enter')
        frames(1)
        tv.key_down('ArrowRight')
        frames(40)
        tv.key_up('ArrowRight')
        frames(163)  # the creature comes down on the player in frame 205
        return script, frames

    def test_an_end_screen_not_yet_arrived_shows_the_loading_line_until_it_has(self):
        over = '/img/GameOver.png'
        for name, network in [('it arrives', ['--hold', 'img/GameOver.png=' + HELD]),
                              ('Esc before it arrives', ['--hold', 'img/GameOver.png=' + HELD]),
                              ('it never arrives', ['--fail', 'img/GameOver.png=404'])]:
            with self.subTest(name):
                tv = self.start(network)
                tv.add_page_script(FAKE_DISPLAY)
                tv.open()
                script, frames = self.lose_by_contact(tv)
                # Drawn as a missing picture: black, under the loading line while it may come.
                self.assertIsNone(first_difference(tv.read_canvas(),
                                                   replay_without([over], script, 206)))
                if name == 'it never arrives':
                    # Its answer can come after the game-over frame (the end screens are asked
                    # for after the title): the line goes with the first frame drawn once the
                    # game has heard that the picture cannot be had.
                    wait_for(lambda: tv.stats()['laterIn'] == 1 + len(END_SCREENS), 30,
                             "the end screen's answer")
                    frames(1)
                    wait_for(lambda: self.look()['words'] == '', 10, 'the line to go')
                    self.assertTrue(any('img/GameOver.png: the download failed (HTTP 404)' in line
                                        for line in tv.console_lines()))
                    tv.close()
                    self.browser = None
                    continue
                self.assertEqual(self.look()['words'], 'Loading…')
                self.assertIsNotNone(self.look()['bar'])
                if name == 'it arrives':
                    tv.release(over)
                    wait_for(lambda: over in {a['path'] for a in tv.answers()}, 30, 'the file')
                    expected = replay_frame(REPLAY, ROOT, script, 206)
                    for _ in range(60):
                        if first_difference(tv.read_canvas(), expected) is None:
                            break
                        frames(1)
                    self.assertIsNone(first_difference(tv.read_canvas(), expected))
                    wait_for(lambda: self.look()['words'] == '', 30, 'the line to go')
                    tv.tap('Escape')
                    frames(3)
                    self.assertIsNone(first_difference(
                        tv.read_canvas(), replay_frame(REPLAY, ROOT, script + '1 Esc\n2\n', 209)))
                else:
                    tv.tap('Escape')
                    frames(3)  # Esc read on the end screen, Setup's frame, the title
                    self.assertIsNone(first_difference(
                        tv.read_canvas(), replay_frame(REPLAY, ROOT, script + '1 Esc\n2\n', 209)))
                    self.assertEqual(self.look()['words'], 'Ready to play')
                self.assertEqual(tv.console_errors(), [])
                tv.close()
                self.browser = None

    def test_a_load_the_last_page_left_unfinished_is_no_error_of_the_next(self):
        # Every test that opens a page after another reads the console of the new one: the
        # old page's loads that the browser called off as it left are no failure of either.
        tv = self.start(['--hold', 'index.js=' + HELD], 'index.html')
        wait_for(lambda: self.look()['words'], 10, 'the page')  # its script asked for
        tv.add_file('other.html', '<!DOCTYPE html><link rel="icon" href="data:,">'
                                  '<title>another page</title>')
        tv.go('other.html')
        wait_for(lambda: tv.js('return document.title') == 'another page', 10, 'the next page')
        tv.release('/index.js')
        tv.let_refreshes_pass(10)
        self.assertEqual(tv.console_errors(), [])


class LoadFailureTest(LoadingPage):
    """A load that cannot go on, or a game that cannot run, says so in words. Files fail,
    break off or are held until the test lets them go, and the page's own watch waits for no
    progress at all, so how fast the machine is changes nothing here."""

    def test_a_load_that_cannot_go_on_says_so_in_words(self):
        # The network gone after the page: its script cannot be had.
        tv = self.start(['--hold', 'index.js=' + HELD], 'index.html')
        wait_for(lambda: self.look()['words'], 10, 'the page')
        tv.stop_server()
        told = wait_for(lambda: (lambda look: look if look['state'] == 'error' else None)(self.look()),
                        30, 'the page to say so')
        self.assertIn('could not load', told['words'])
        self.assertIn('try again', told['words'])
        self.assertTrue(told['retry'])

    def test_a_load_that_stops_making_progress_says_so_after_15_seconds(self):
        tv = self.start(['--hang-after-page'], 'index.html')
        told = wait_for(lambda: (lambda look: look if look['state'] == 'error' else None)(self.look()),
                        40, 'the page to say so')
        self.assertIn('nothing has arrived for 15 seconds', told['words'])
        self.assertTrue(told['retry'])
        tv.stop_server()
        tv.start_server([])  # the network is back: trying again plays
        tv.click('#retry')
        wait_for(self.title_shown, 30, 'the title after trying again')

    def test_what_cannot_load_says_so_in_words_and_trying_again_plays(self):
        wasm = site_files(SITE)['files']['index-simd.wasm'][0]
        with open(os.path.join(SITE, wasm), 'rb') as f:
            right = f.read()
        with open(os.path.join(SITE, site_files(SITE)['files']['index.wasm'][0]), 'rb') as f:
            other = f.read()  # the plain build's: another size, as another build's would be
        for name, network, said in [
                ('the script answered 503', ['--fail', 'index.js=503'], 'did not send all'),
                ('the wasm answered 404', ['--fail', 'index-simd.wasm=404'], 'did not send all'),
                ('the script cut off', ['--cut', 'index.js=4000'], 'did not arrive'),
                ('the wasm cut off', ['--cut', 'index-simd.wasm=30000'], 'did not arrive'),
                ("another build's wasm", [], 'do not belong together'),
                ("the worker's script answered 503", ['--fail', 'game_worker.js=503'], None)]:
            with self.subTest(name):
                tv = self.start(network)
                if said == 'did not arrive' and not tv.can('tell the page an answer broke off'):
                    said = 'do not belong together'  # a short answer: not this build's
                if not network:
                    tv.add_file(wasm, other)
                tv.go('index.html')
                if said is None:  # the game on the page's thread, then
                    wait_for(self.title_shown, 30, 'the title')
                    self.assertEqual(tv.js('return talvorin.host()'), 'page')
                    tv.close()
                    self.browser = None
                    continue
                told = self.told()
                self.assertIn(said, told['words'])
                for raw in ('HTTP', 'rror', 'wasm', '.js', 'undefined'):
                    self.assertNotIn(raw, told['words'])
                self.assertIsNone(told['bar'])
                self.assertTrue(told['retry'])
                # The site mended: trying again plays.
                tv.stop_server()
                tv.add_file(wasm, right)
                tv.start_server([])
                tv.click('#retry')
                wait_for(self.title_shown, 30, 'the title after trying again')
                tv.close()
                self.browser = None

    def test_a_game_that_stops_says_so(self):
        tv = self.start([], 'index.html', BROKEN_CANVAS)
        told = self.told()
        self.assertEqual(told['words'], 'The game stopped because of an error.')
        self.assertTrue(told['retry'])
        self.assertTrue(any('a canvas that fails' in line for line in tv.console_lines()))

    def test_without_webassembly_the_page_says_what_the_browser_lacks(self):
        tv = self.start([], 'index.html', NO_WASM_ENGINE)
        told = self.told()
        self.assertIn('lacks WebAssembly, or has it turned off', told['words'])
        self.assertNotIn('connection', told['words'])
        self.assertIsNone(told['bar'])
        self.assertFalse(told['retry'])
        # Nothing else was asked for but the preview the page shows itself: no progress
        # runs on, no watch says more.
        tv.let_refreshes_pass(30)
        self.assertEqual({a['path'] for a in tv.answers()} - {BROWSERS_ICON},
                         {'/index.html', PREVIEW})
        self.assertEqual(self.look(), told)


if __name__ == '__main__':
    main()
