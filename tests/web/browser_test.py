#!/usr/bin/python3
# browser_test.py -- the browser version in each engine (browser.py): the page, its
# frames compared pixel for pixel with talvorin-replay's, real key events, pausing, and
# pacing on displays of other rates. CTest runs one class per test and engine
# (tests/web/CMakeLists.txt); by hand:
#   TALVORIN_WEB_ENGINE=chromium|firefox|webkit TALVORIN_WEB_SITE=build-web/site \
#       /usr/bin/python3 tests/web/browser_test.py [-v] [Class]
import base64
import os
import unittest
import urllib.parse
import urllib.request

from browser import FAKE_DISPLAY, NO_SIMD_ENGINE, NO_WASM_ENGINE, Browser
from harness import scripts
from harness.key_scripts import first_frames, regression_script
from harness.pictures import first_difference, replay_frame
from harness.program import main
from harness.site import settings_from_environment, site_files
from harness.waits import wait_for

SITE, REPLAY, ROOT = settings_from_environment()
WORKER = site_files(SITE)['files']['game_worker.js'][0]  # the game's worker, as the site names it

STANDING_Y = 940  # the player's top on the floor (arena bottom 1040, 100 high)
START_X = 40      # where a game starts (the arena's left wall)
STEP = 10         # pixels a frame of walking


def sprite_samples(name, every=1):
    """The opaque pixels of img/NAME.png, which the canvas shows unblended."""
    from PIL import Image
    with Image.open(os.path.join(ROOT, 'img', name + '.png')) as picture:
        rgba = picture.convert('RGBA')
        width, height = rgba.size
        pixels = list(rgba.getdata())
    opaque = [[i % width, i // width, p[0], p[1], p[2]]
              for i, p in enumerate(pixels) if p[3] == 255]
    return opaque[::every], width, height


class GameTest(unittest.TestCase):
    """One browser for the class; helpers to see what the game shows."""

    extra_files = {}

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(SITE, cls.extra_files)
        cls.player = {'right': sprite_samples('PlayerRightLife3', 20),
                      'left': sprite_samples('PlayerLeftLife3', 20)}

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def find(self, sprite, x, y, width, height):
        samples, sw, sh = sprite
        return self.browser.call('find_sprite', samples, x, y, width, height, sw, sh)

    def player_at(self):
        """(x, y, facing) of the player, searched on the whole arena's height, or None."""
        for facing, sprite in self.player.items():
            found = self.find(sprite, 0, 0, 1920, 1080)
            if len(found) == 1:
                return found[0][0], found[0][1], facing
        return None

    def shows_title(self):
        # Rows through the title's key legend, where play shows the arena.
        rows = slice(4 * 1920 * 400, 4 * 1920 * 440)
        return self.browser.read_canvas(0, 400, 1920, 40) == self.title[rows]

    @classmethod
    def load_title(cls):
        cls.title = replay_frame(REPLAY, ROOT, '1\n1\n', 2)


class PageTest(GameTest):
    def test_page_is_served_and_starts_without_errors(self):
        wasm = site_files(SITE)['files']['index-simd.wasm'][0]
        with urllib.request.urlopen(self.browser.base + wasm) as response:
            self.assertEqual(response.headers['Content-Type'], 'application/wasm')
        self.browser.open()
        self.browser.wait_frames(30)  # every picture decoded by now
        self.assertEqual(self.browser.js('return document.title'),
                         'TALVORIN – a small arena action game')
        # What search engines and screen readers look for; the touch controls stay hidden
        # without a touch screen, the full-screen button does not.
        self.assertEqual(self.browser.call('page_outline'),
                         [1, True, True, True, True, 'keyboard', 1])
        self.assertEqual(self.browser.state(), 'running')
        self.assertEqual(self.browser.console_errors(), [])
        stats = self.browser.stats()
        # Where the game runs: in its worker, or on the page's thread where asked.
        self.assertEqual(stats['worker'], self.browser.host == 'worker')
        self.assertEqual(self.browser.js('return talvorin.host()'), self.browser.host)
        # Enough memory from the start: the ImageData over it was never remade.
        self.assertEqual(stats['imageDataMade'], 1)

    def test_canvas_fits_the_window_at_16_9_on_black(self):
        self.browser.open()
        for width, height in [(1000, 1000), (1600, 600), (1920, 1080), (801, 450), (390, 844)]:
            with self.subTest(viewport=(width, height)):
                self.browser.set_viewport(width, height)
                left, top, w, h, background, scroll = self.browser.call('screen_box')
                self.assertAlmostEqual(w / h, 16 / 9, delta=0.01)
                self.assertTrue(abs(w - width) < 1 or abs(h - height) < 1, (w, h))
                self.assertLessEqual(w, width + 0.5)
                self.assertLessEqual(h, height + 0.5)
                self.assertAlmostEqual(left, (width - w) / 2, delta=1)
                self.assertAlmostEqual(top, (height - h) / 2, delta=1)
                self.assertEqual(background, 'rgb(0, 0, 0)')
                self.assertLessEqual(scroll, height)  # nothing to scroll to
        self.browser.set_viewport(1280, 800)


# A browser that cannot draw from a worker: the page has no OffscreenCanvas to hand it.
NO_OFFSCREEN_CANVAS = "delete HTMLCanvasElement.prototype.transferControlToOffscreen;"

# A worker that cannot host the game (no OffscreenCanvas 2D or display refreshes there).
# NO_WASM_ENGINE before the worker's own code: one that has no WebAssembly.
WORKER_THAT_CANNOT = "postMessage({canHost: false});"


class HostTest(GameTest):
    """The game runs in a worker where the browser can draw from one, and on the page's
    thread where it cannot, or where the page's address asks for that: the same frames."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.load_title()

    def plays_in(self, browser, page='index.html'):
        """The host the game ran in, once its title frame equals the replay tool's."""
        browser.open(page)
        wait_for(lambda: browser.read_canvas() == self.title, what='the title')
        self.assertEqual(browser.state(), 'running')
        self.assertEqual(browser.console_errors(), [])
        return browser.js('return talvorin.host()')

    def test_the_worker_where_it_can_the_page_where_it_cannot_or_is_asked(self):
        with open(os.path.join(SITE, WORKER), encoding='utf-8') as f:
            worker = f.read()
        self.assertEqual(self.plays_in(self.browser), self.browser.host)
        self.assertEqual(self.plays_in(self.browser, 'index.html?host=page'), 'page')
        # A browser whose page cannot hand its canvas over, and one whose workers cannot
        # draw: the game on the page's thread.
        cases = [('no OffscreenCanvas on the page', NO_OFFSCREEN_CANVAS, {}),
                 ('a worker that cannot host it', None, {WORKER: WORKER_THAT_CANNOT}),
                 ('no WebAssembly in workers', None, {WORKER: NO_WASM_ENGINE + '\n' + worker})]
        for name, page_script, files in cases:
            with self.subTest(name):
                browser = Browser(SITE, files, host='worker')
                try:
                    if page_script:
                        browser.add_page_script(page_script)
                    self.assertEqual(self.plays_in(browser), 'page')
                finally:
                    browser.close()


class PixelsTest(GameTest):
    """Key scripts played in the page and by talvorin-replay: the same pixels."""

    extra_files = {'win.txt': first_frames(regression_script(ROOT, 'win_by_shots'), 112)}

    CASES = [
        ('the first frame, a cleared screen', '1\n'),
        ('title', '1\n1\n'),
        ('walk, fire, jump', '1\n1 Enter\n30 Right Space\n12 Up Left\n25 Space\n'),
        ('creature hit once, from a fetched file', 'script=win.txt'),
        ('clear screen', first_frames(regression_script(ROOT, 'win_by_shots'), 128)),
        ('hit by own shot', first_frames(regression_script(ROOT, 'lose_by_own_shots'), 216)),
        ('game over', first_frames(regression_script(ROOT, 'lose_by_own_shots'), 255)),
        ('back to the title', '1\n1 Enter\n20 Right\n1 Esc\n1\n3\n'),
    ]

    def play(self, query):
        self.browser.open('index.html?' + query)
        return int(wait_for(lambda: self.browser.js('return document.body.dataset.scriptDone'),
                            60, 'the end of the script'))

    def test_frames_equal_the_replay_tools(self):
        for name, script in self.CASES:
            with self.subTest(name):
                if script.startswith('script='):
                    query, script = script, self.extra_files[script[len('script='):]]
                else:
                    query = 'keys=' + urllib.parse.quote(script)
                frames = sum(int(line.split()[0]) for line in script.splitlines())
                self.assertEqual(self.play(query), frames)
                self.assertEqual(self.browser.state(), 'running')
                self.assertIsNone(first_difference(self.browser.read_canvas(),
                                                   replay_frame(REPLAY, ROOT, script, frames)))
        # After its script the game stays where it is.
        self.browser.let_refreshes_pass(20)
        self.assertEqual(self.browser.stats()['frames'], frames)

    def test_an_engine_without_simd_plays_the_plain_build_alike(self):
        browser = Browser(SITE, network=[])
        try:
            browser.imitate_engine(NO_SIMD_ENGINE)
            name, script = self.CASES[2]
            frames = sum(int(line.split()[0]) for line in script.splitlines())
            browser.open('index.html?keys=' + urllib.parse.quote(script))
            self.assertEqual(int(wait_for(
                lambda: browser.js('return document.body.dataset.scriptDone'), 60, name)), frames)
            self.assertIsNone(first_difference(browser.read_canvas(),
                                               replay_frame(REPLAY, ROOT, script, frames)))
            self.assertEqual(browser.js('return talvorin.host()'), browser.host)
            # The plain wasm was the game's (the service worker may keep the other later).
            wasm = [a['path'] for a in sorted(browser.answers(), key=lambda a: a['asked'])
                    if a['path'].endswith('.wasm')]
            self.assertEqual(wasm[0], '/index.wasm')
            self.assertEqual(browser.console_errors(), [])
        finally:
            browser.close()

    def test_end_on_the_title_ends_the_run_at_that_frame(self):
        script = '1\n1\n1 End\n5\n'
        self.assertEqual(self.play('keys=' + urllib.parse.quote(script)), 3)
        self.assertEqual(self.browser.state(), 'ended')
        self.assertIsNone(first_difference(self.browser.read_canvas(),
                                           replay_frame(REPLAY, ROOT, script, 3)))

    def test_a_bad_key_script_is_named_and_nothing_runs(self):
        for query, said in [('?keys=' + urllib.parse.quote('1\n2 Jump\n'),
                             "line 2: unknown key 'Jump'"),
                            ('?keys=' + urllib.parse.quote('# nothing\nclose\n'), 'no frame')]:
            with self.subTest(query=query):
                self.browser.open('index.html' + query)
                # The game says it runs before it reads its script: the error follows.
                wait_for(lambda: self.browser.state() == 'error', what='the error')
                self.assertIn(said, self.browser.text('#message'))
                self.assertEqual(self.browser.stats()['frames'], 0)


class DisplayByTest:
    """A mixin for a GameTest: every page's display is FAKE_DISPLAY, so that a frame runs only
    when the test refreshes it, however busy the machine."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser.add_page_script(FAKE_DISPLAY)

    def refresh(self, count=1, hz=60):
        """How many frames `count` refreshes at `hz` run, from when the game asks for one."""
        try:
            return wait_for(lambda: self.browser.call('refreshes', hz, count))['frames']
        except AssertionError:
            self.fail('the game asks for no display refresh: %s' % self.browser.stats())

    def run_frames(self, count):
        self.assertEqual(self.refresh(count), count, 'frames run by %d refreshes at 60 Hz' % count)

    def frames_until(self, condition, what, limit=120):
        """Runs frames one by one until condition() holds; returns its value."""
        for _ in range(limit):
            value = condition()
            if value:
                return value
            self.run_frames(1)
        self.fail('%s: not in %d frames' % (what, limit))


class KeysTest(DisplayByTest, GameTest):
    """Real key events, through the engine's own input handling (WebDriver's actions),
    between frames the test runs: a tap's down and up land between the same two frames, and
    a key is held for a known number of frames, however slow the machine."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.load_title()
        cls.bullet = sprite_samples('Bullet')

    def tap(self, key):
        self.browser.tap(key)

    def hold(self, key):
        self.browser.key_down(key)

    def release(self, key):
        self.browser.key_up(key)

    def start_play(self):
        self.browser.open()
        self.browser.call('record_prevented')
        self.frames_until(self.shows_title, 'the title')
        keypad = self.browser.can("press the keypad's Enter")
        if keypad:
            self.tap('NumpadEnter')  # the keypad's: not the game's Enter
            self.run_frames(10)
            self.assertTrue(self.shows_title())
        self.tap('Enter')
        self.frames_until(lambda: self.player_at() == (START_X, STANDING_Y, 'right'),
                          'play to start')

    def test_walk_jump_fire_and_back_to_the_title(self):
        self.start_play()

        # Quick taps, each down and up between two frames: every one is one step.
        for _ in range(5):
            self.tap('ArrowRight')
            self.run_frames(1)
        self.run_frames(2)
        x = START_X + 5 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'))

        # Held: a step a frame until let go.
        self.hold('ArrowRight')
        self.run_frames(30)
        self.release('ArrowRight')
        self.run_frames(5)
        x += 30 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'))

        self.hold('ArrowLeft')
        self.run_frames(10)
        self.release('ArrowLeft')
        self.run_frames(1)
        x -= 10 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'left'))

        self.tap('ArrowUp')
        self.run_frames(20)
        self.assertLess(self.player_at()[1], STANDING_Y - 200, 'a jump')
        self.frames_until(lambda: self.player_at() == (x, STANDING_Y, 'left'), 'the landing')

        self.tap('Space')
        self.run_frames(2)
        self.assertTrue(self.find(self.bullet, 0, 0, 1920, 1080), 'a shot')

        # Memory growth replaces the heap under the canvas's ImageData; frames still show.
        before = self.browser.stats()
        self.assertTrue(self.browser.js('return talvorin.grow(256 * 1024 * 1024)'))
        self.tap('ArrowRight')
        self.run_frames(1)
        self.assertEqual(self.player_at(), (x + STEP, STANDING_Y, 'right'), 'a step after memory grew')
        after = self.browser.stats()
        self.assertGreater(after['heapBytes'], before['heapBytes'])
        self.assertEqual(after['imageDataMade'], before['imageDataMade'] + 1)

        self.tap('Escape')
        self.frames_until(self.shows_title, 'the title after Esc')
        prevented = {'NumpadEnter': False, 'Enter': True, 'ArrowRight': True,
                     'ArrowLeft': True, 'ArrowUp': True, 'Space': True, 'Escape': True}
        if not self.browser.can("press the keypad's Enter"):
            del prevented['NumpadEnter']
        self.assertEqual(self.browser.js('return window.prevented'), prevented)
        self.assertEqual(self.browser.state(), 'running')

    def test_end_on_the_title_ends_the_game(self):
        self.browser.open()
        self.frames_until(self.shows_title, 'the title')
        self.tap('End')
        self.refresh()  # the frame that ends the game
        self.assertEqual(self.browser.state(), 'ended')
        self.assertTrue(self.browser.shown('#message'))
        message = self.browser.text('#message')
        self.assertIn('The game has ended.', message)
        self.assertIn('Reload the page to play again.', message)
        self.assertTrue(self.shows_title())  # the last picture stays under the message
        frames = self.browser.frames()
        self.tap('Enter')
        self.assertIsNone(self.browser.js('return talvorin.refresh(60, 10)'))  # none asked for
        self.assertEqual(self.browser.frames(), frames)


# The standard layout's buttons.
PAD_A, PAD_B, PAD_X, PAD_BACK, PAD_START, PAD_UP, PAD_LEFT, PAD_RIGHT = 0, 1, 2, 8, 9, 12, 14, 15


class GamepadTest(DisplayByTest, GameTest):
    """Gamepads in the browser: the page reads them at every display refresh (a stand-in
    for the API), with the desktop's mapping and Back rule."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A stand-in for the Gamepad API: setPad(index, pressed buttons, left stick x, right
        # trigger) and setPad(index, null) (js/fake_gamepads.js).
        cls.browser.add_page_script(scripts.page_script('fake_gamepads'))
        cls.load_title()
        cls.bullet = sprite_samples('Bullet')

    def pad(self, *buttons, stick=0.0, trigger=0.0, index=0):
        """From now on pad `index` holds these buttons, its stick and trigger as given."""
        self.browser.js('setPad(arguments[0], arguments[1], arguments[2], arguments[3])',
                        index, list(buttons), stick, trigger)

    def unplug(self, index=0):
        self.browser.js('setPad(arguments[0], null)', index)

    def start_play(self):
        self.browser.open()
        self.frames_until(self.shows_title, 'the title')
        self.pad(PAD_START)
        self.run_frames(1)
        self.pad()
        self.frames_until(lambda: self.player_at() == (START_X, STANDING_Y, 'right'),
                          'play to start')

    def test_walk_jump_and_back_to_the_title_where_back_then_quits(self):
        self.start_play()
        self.pad(PAD_RIGHT)
        self.run_frames(10)
        self.pad()
        self.run_frames(1)
        x = START_X + 10 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'), 'the d-pad walks')

        self.pad(stick=-0.2)  # a resting stick's drift
        self.run_frames(5)
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'), 'inside the dead zone')
        self.pad(stick=-0.9)
        self.run_frames(4)
        self.pad()
        self.run_frames(1)
        x -= 4 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'left'), 'the stick walks')

        for jump in ({'buttons': (PAD_A,)}, {'buttons': (PAD_UP,)}):
            self.pad(*jump['buttons'])
            self.run_frames(1)
            self.pad()
            self.run_frames(19)
            self.assertLess(self.player_at()[1], STANDING_Y - 200, 'a jump on %s' % jump)
            self.frames_until(lambda: self.player_at() == (x, STANDING_Y, 'left'), 'the landing')

        # Back is Esc in play; still held on the title it does not also quit.
        self.pad(PAD_BACK)
        self.frames_until(self.shows_title, 'the title after Back')
        self.run_frames(10)
        self.assertEqual(self.browser.state(), 'running')
        self.pad()
        self.run_frames(1)
        # Pressed on the title, it quits.
        self.pad(PAD_BACK)
        self.refresh()
        self.assertEqual(self.browser.state(), 'ended')

    def test_fire_on_x_b_and_the_trigger_past_half_its_travel(self):
        for name, buttons, trigger, fires in (('X', (PAD_X,), 0.0, True),
                                              ('B', (PAD_B,), 0.0, True),
                                              ('the trigger pulled in full', (), 1.0, True),
                                              ('the trigger a third in', (), 0.3, False)):
            with self.subTest(name):
                self.start_play()
                self.pad(*buttons, trigger=trigger)
                self.run_frames(1)
                self.pad()
                self.run_frames(1)
                shots = self.find(self.bullet, 0, 0, 1920, 1080)
                self.assertEqual(bool(shots), fires, name)

    def test_pads_plugged_in_and_out_and_the_keyboard_together(self):
        self.start_play()
        self.unplug(index=0)  # the pad that started the game
        self.run_frames(1)
        # A pad plugged in mid-game, in the second slot, plays at once.
        self.pad(PAD_RIGHT, index=1)
        self.run_frames(5)
        x = START_X + 5 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'))
        # The keyboard holds Right too: the pad letting go does not stop the walk.
        self.browser.key_down('ArrowRight')
        self.run_frames(3)
        self.pad(index=1)
        self.run_frames(3)
        self.browser.key_up('ArrowRight')
        self.run_frames(2)
        x += 6 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'), 'keyboard and pad')
        # Unplugged while holding Right, the last pad there is: its keys go up.
        self.pad(PAD_RIGHT, index=1)
        self.run_frames(4)
        self.unplug(index=1)
        self.run_frames(4)
        x += 4 * STEP
        self.assertEqual(self.player_at(), (x, STANDING_Y, 'right'), 'unplugged')
        self.assertEqual(self.browser.state(), 'running')


# The game embedded in a long page, beside a text field that can take the focus away.
HOST_PAGE = """<!doctype html><title>host</title>
<body style="margin:0"><input id="elsewhere"><br>
<iframe id="game" src="%s" width="640" height="360"></iframe>
<div style="height:5000px"></div></body>"""


class PauseTest(GameTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        game = cls.browser.address('index.html')[len(cls.browser.base):]
        cls.browser.add_file('host.html', HOST_PAGE % game)
        cls.load_title()

    def in_game(self, script, *args):
        # Run from the host page in the game's frame's own realm: WebKit's automation would
        # give the frame the focus on switching into it, and the focus is what is tested.
        return self.browser.call('in_frame', '#game', script, list(args))

    def game_frames(self):
        return self.in_game('return window.talvorin ? '
                            'talvorin.stats().then(function(s) { return s.frames; }) : 0')

    def runs(self):
        start = self.game_frames()
        wait_for(lambda: self.game_frames() > start + 5, what='frames to run')
        return True

    def stays(self):
        start = self.game_frames()
        self.browser.let_refreshes_pass(30)  # the host page's: the game's own are what is tested
        return self.game_frames() == start

    def title_in_game(self):
        # Read in the frame's realm, as in_game: switching into the frame would move the focus.
        rows = slice(4 * 1920 * 400, 4 * 1920 * 440)
        return (base64.b64decode(self.in_game(scripts.body('read_canvas'), 0, 400, 1920, 40)) ==
                self.title[rows])

    def player_x_in_game(self):
        samples, sw, sh = self.player['right']
        found = self.in_game(scripts.body('find_sprite'), samples, 0, STANDING_Y, 1920, sh, sw,
                             sh)
        return found[0][0] if len(found) == 1 else None

    def test_blur_pauses_only_after_focus_and_lets_keys_go(self):
        self.browser.cannot('give a page the focus')
        tv = self.browser
        tv.go('host.html')
        self.assertTrue(self.runs(), 'never focused: runs')
        tv.click('#game')
        self.in_game(scripts.body('record_prevented'))
        self.assertTrue(self.runs(), 'focused: runs')
        tv.tap('Enter')
        wait_for(self.player_x_in_game, what='play to start')

        # Right held down when the focus goes elsewhere; its key-up never reaches the game.
        tv.key_down('ArrowRight')
        wait_for(lambda: (self.player_x_in_game() or 0) > START_X + 5 * STEP, what='walking')
        tv.click('#elsewhere')
        tv.key_up('ArrowRight')
        self.assertTrue(self.stays(), 'blurred: paused')
        self.assertTrue(self.in_game("return !document.getElementById('notice').hidden"))
        paused_at = self.player_x_in_game()

        tv.click('#game')
        self.assertTrue(self.runs(), 'focused again: runs')
        self.assertTrue(self.in_game("return document.getElementById('notice').hidden"))
        self.assertEqual(self.player_x_in_game(), paused_at, 'Right stayed down')

        # The game's keys move nothing around it: not even End scrolls the long host page.
        tv.tap('Space', 'ArrowUp', 'ArrowLeft', 'Escape')
        # The title itself: a player out of sight (jumping, say) may still be in play, where
        # End does nothing.
        wait_for(self.title_in_game, what='the title')
        tv.tap('End')
        wait_for(lambda: self.in_game('return document.body.dataset.state') == 'ended',
                 what='the end')
        self.assertEqual(tv.js('return window.scrollY'), 0)
        self.assertEqual(set(self.in_game('return window.prevented').values()), {True})

    def test_a_key_pressed_while_loading_and_let_go_elsewhere_is_not_held(self):
        # The game's script held back until the test lets it go: the page is still loading
        # when the key goes down, however slow the machine.
        self.browser.cannot('give a page the focus')
        game = self.browser.address('index.html')[len(self.browser.base):]
        loading = Browser(SITE, network=['--hold', 'index.js=120000'], host=self.browser.host)
        kept, self.browser = self.browser, loading
        try:
            loading.add_file('host.html', HOST_PAGE % game)
            loading.go('host.html')
            loading.click('#game')
            self.assertEqual(self.in_game('return document.body.dataset.state'), 'loading')
            loading.key_down('ArrowRight')
            loading.click('#elsewhere')
            loading.key_up('ArrowRight')
            loading.click('#game')
            loading.release('/index.js')
            wait_for(lambda: self.in_game('return window.talvorin.titleShownAt > 0'), 30,
                     "the game's title")
            loading.tap('Enter')
            wait_for(self.player_x_in_game, what='play to start')
            self.assertTrue(self.runs())
            self.assertEqual(self.player_x_in_game(), START_X, 'Right held')
        finally:
            self.browser = kept
            loading.close()

    def test_hidden_tab_pauses_and_goes_on_where_it_was(self):
        self.browser.open()
        self.browser.tap('Enter')
        self.browser.wait_frames(10)
        # What the game shows once told that the tab is hidden, and again when it shows.
        self.browser.call('watch_visibility')
        self.browser.while_hidden(48)
        self.browser.wait_frames(10)
        seen = wait_for(lambda: self.browser.js('return seen.indexOf(null) < 0 && seen'),
                        what='what was seen')
        self.assertEqual([s[0] for s in seen], ['hidden', 'visible'])
        self.assertEqual(seen[1][1:], seen[0][1:], 'frames ran while hidden')
        self.assertIsNotNone(self.player_at(), 'still playing')


class PacingTest(DisplayByTest, GameTest):
    def test_sixty_frames_a_second_whatever_the_refresh_rate(self):
        # Below 60 Hz, every refresh runs a frame; never more than one per refresh.
        for hz, frames in [(60, 60), (75, 60), (120, 60), (144, 60), (240, 60), (50, 50)]:
            with self.subTest(hz=hz):
                self.browser.open()
                # From the first refresh the game asks for, a second at 60 Hz shows the title.
                self.refresh(60)
                self.assertAlmostEqual(self.refresh(hz, hz), frames, delta=1)


if __name__ == '__main__':
    main()
