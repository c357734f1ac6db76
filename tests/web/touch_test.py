#!/usr/bin/python3
# touch_test.py -- the browser version on phones and tablets, by touch alone (Browser's touch
# screen: Chromium's touch emulation, or Firefox started as a touch screen; touches through
# the engine's own input handling): a whole game played with the touch controls shows, frame
# for frame, the pixels of the keyboard script holding the same keys; fingers that slide,
# lift or lose the page; the touch events themselves; the layouts; no page zoom. CTest runs
# one class per test; by hand:
#   TALVORIN_WEB_SITE=build-web/site /usr/bin/python3 tests/web/touch_test.py [-v] [Class]
import unittest

from browser import FAKE_DISPLAY, Browser
from harness.key_scripts import frames_of
from harness.pictures import first_difference, replay_frames
from harness.program import main
from harness.site import settings_from_environment
from harness.waits import wait_for

SITE, REPLAY, ROOT = settings_from_environment()

# The button of each key-script word, by its accessible name.
BUTTONS = {'Left': 'Left', 'Right': 'Right', 'Up': 'Jump', 'Space': 'Fire', 'Enter': 'Start',
           'Esc': 'Title', 'End': 'Quit'}
NAMES = set(BUTTONS.values()) | {'Full screen'}

# Refreshes of a 60 Hz display until the game has run one more frame; how many it ran.
STEP = "return talvorin.step();"


def centre(box):
    return (box[0] + box[2]) / 2, (box[1] + box[3]) / 2


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


# The round buttons under the thumbs.
THUMBS = {'Left', 'Right', 'Jump', 'Fire'}


def label_inside(text, box, round_button, border=2):
    """Whether a label's text box lies inside its button's border (a round one's circle)."""
    if not round_button:
        return (text[0] >= box[0] + border and text[2] <= box[2] - border and
                text[1] >= box[1] + border and text[3] <= box[3] - border)
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    radius = min(box[2] - box[0], box[3] - box[1]) / 2 - border
    return all((x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
               for x in (text[0], text[2]) for y in (text[1], text[3]))


class TouchGame(unittest.TestCase):
    """A phone held sideways, its display refreshed by the test: a frame runs only when the
    test says, so that touches land between known frames."""

    WIDTH, HEIGHT = 915, 412

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(SITE)
        cls.browser.emulate_touch_screen(cls.WIDTH, cls.HEIGHT)
        cls.browser.add_page_script(FAKE_DISPLAY)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.browser.open()
        wait_for(lambda: self.browser.js('return talvorin.stats().then(function(s) {'
                                         '  return s.frames === 1 && s.refreshAsked; })'),
                 what='the first frame')
        self.boxes = self.browser.call('controls')['controls']
        self.fingers = {}  # key word -> (finger, x, y)
        self.next_finger = 1

    def at(self, word):
        return centre(self.boxes[BUTTONS[word]])

    def step(self):
        self.assertEqual(self.browser.js(STEP), 1)

    def down(self, *words):
        for word in words:
            self.fingers[word] = (self.next_finger,) + self.at(word)
            self.next_finger += 1
            self.browser.touch('touchStart', self.fingers.values())

    def up(self, *words):
        if words:
            self.browser.touch('touchEnd', [self.fingers.pop(word) for word in words])

    def hold_like(self, script, check_at=()):
        """Plays a key script from its second frame by touch: a finger on every key held,
        lifted when the key is let go; a key held for one frame alone is tapped (down and
        up before the frame). Compares the canvas with the replay tool's frames check_at."""
        frames = frames_of(script)
        self.assertEqual(frames[0], frozenset())  # the page ran frame 1 by itself
        shown = {}
        for number, keys in enumerate(frames[1:], start=2):
            before = frames[number - 2]
            after = frames[number] if number < len(frames) else frozenset()
            self.up(*sorted(set(self.fingers) - keys))
            taps = sorted(k for k in keys - before if k not in after)
            self.down(*sorted(keys - set(self.fingers) - set(taps)))
            for word in taps:
                self.down(word)
                self.up(word)
            if 'End' in keys and self.browser.stats()['frames'] + 1 == number:
                self.browser.js(STEP)  # the game may end in this frame
            else:
                self.step()
            if number in check_at:
                shown[number] = self.browser.read_canvas()
        self.up(*sorted(self.fingers))
        expected = replay_frames(REPLAY, ROOT, script, sorted(shown))
        for number in sorted(shown):
            with self.subTest(frame=number):
                self.assertIsNone(first_difference(shown[number], expected[number]))


class TouchPlayTest(TouchGame):
    def test_a_whole_game_by_touch_is_the_keyboard_scripts(self):
        # Three hits win; then walking, jumping and firing at once, each with its own finger;
        # Title and Quit. Enter, Esc and End are quick taps, latched for their frame.
        script = '\n'.join([
            '1', '1 Enter', '16 Right', '108 Space', '2 Space', '1 Esc', '2',
            '1 Enter', '12 Left Up Space', '8 Right Space', '10 Right Up', '6 Up Space',
            '1 Esc', '2', '1 End', ''])
        self.hold_like(script, check_at=(18, 100, 126, 128, 131, 144, 152, 162, 168, 170))
        self.assertEqual(self.browser.state(), 'ended')
        self.assertEqual(self.browser.console_errors(), [])

    def test_fingers_slide_lift_and_lose_the_page(self):
        tv = self.browser
        script = ['1']

        def frames(count, keys):
            for _ in range(count):
                self.step()
            script.append(' '.join([str(count)] + keys))

        # Moves reach the page with its next rendering (Chromium aligns them with animation
        # frames); the next game frame waits for them.
        tv.js("window.moves = 0; document.addEventListener('pointermove', function() {"
              " ++moves; });")

        def slide(finger_word, x, y):
            finger = self.fingers[finger_word][0]
            self.fingers[finger_word] = (finger, x, y)
            moves = tv.js('return moves')
            tv.touch('touchMove', self.fingers.values())
            wait_for(lambda: tv.js('return moves') > moves, what='the move')

        self.down('Enter')
        self.up('Enter')
        frames(1, ['Enter'])
        self.down('Left')
        frames(5, ['Left'])
        slide('Left', *self.at('Right'))           # one finger, from Left onto Right
        frames(5, ['Right'])
        picture = tv.call('controls')['picture']
        slide('Left', *centre(picture))            # off the buttons: nothing held
        frames(3, [])
        slide('Left', *self.at('Right'))           # back onto one
        self.down('Space')
        frames(4, ['Right', 'Space'])
        slide('Left', *self.at('Up'))              # across the screen, onto Jump
        frames(3, ['Space', 'Up'])
        # The page loses the focus with two fingers down: both keys are let go, and lifting
        # those fingers afterwards changes nothing.
        tv.js("window.dispatchEvent(new Event('blur'));"
              "window.dispatchEvent(new Event('focus'));")
        frames(3, [])
        self.up('Left', 'Space')
        self.down('Right')
        frames(2, ['Right'])
        self.up('Right')
        frames(2, [])
        script = '\n'.join(script) + '\n'
        total = len(frames_of(script))
        expected = replay_frames(REPLAY, ROOT, script, [total])[total]
        self.assertIsNone(first_difference(tv.read_canvas(), expected))


class TouchLayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(SITE)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def laid_out(self, width, height):
        """The page once it has the new size and has laid itself out for it (the resize
        event comes with the next rendering)."""
        first = self.browser.call('controls')
        if first['size'] != [width, height]:
            return None
        self.browser.js('return new Promise(function(done) {'
                        ' requestAnimationFrame(function() { setTimeout(done); }); })')
        second = self.browser.call('controls')
        return first if first == second else None

    def test_controls_fit_every_screen_beside_over_or_below_the_picture(self):
        tv = self.browser
        tv.emulate_touch_screen(915, 412)
        tv.open()
        # Phones and tablets either way up, a foldable, a small phone; turned in place.
        for width, height, layout in [
                (915, 412, 'bars'), (844, 390, 'bars'), (2400, 1080, 'bars'),
                (640, 360, 'over'), (1024, 768, 'over'), (1180, 820, 'over'),
                (412, 915, 'portrait'), (390, 844, 'portrait'), (768, 1024, 'portrait'),
                (360, 400, 'portrait')]:
            with self.subTest(screen=(width, height)):
                tv.emulate_touch_screen(width, height)
                page = wait_for(lambda: self.laid_out(width, height), what='the new layout')
                controls, picture = page['controls'], page['picture']
                self.assertEqual(page['layout'], layout)
                self.assertEqual(set(controls), NAMES)
                pw, ph = picture[2] - picture[0], picture[3] - picture[1]
                self.assertAlmostEqual(pw / ph, 16 / 9, delta=0.01)
                for name, box in controls.items():
                    self.assertTrue(0 <= box[0] and box[2] <= width and 0 <= box[1] and
                                    box[3] <= height, '%s outside the screen: %s' % (name, box))
                    self.assertGreaterEqual(min(box[2] - box[0], box[3] - box[1]), 40, name)
                    self.assertTrue(label_inside(page['labels'][name], box, name in THUMBS),
                                    '%s: label %s outside its button %s' %
                                    (name, page['labels'][name], box))
                    for other, box2 in controls.items():
                        if other < name:
                            self.assertFalse(overlap(box, box2), (name, other))
                    if layout == 'bars':
                        self.assertFalse(overlap(box, picture), name + ' over the picture')
                    elif layout == 'portrait':
                        self.assertGreaterEqual(box[1], picture[3], name + ' not below')
                    else:
                        self.assertTrue(picture[0] <= box[0] and box[2] <= picture[2] and
                                        picture[1] <= box[1] and box[3] <= picture[3], name)
                if layout == 'portrait':
                    self.assertEqual(picture[1], 0)
                    self.assertAlmostEqual(pw, width, delta=1)
                else:  # as large as the screen holds it, centred
                    self.assertTrue(abs(pw - width) < 1 or abs(ph - height) < 1)
                    self.assertAlmostEqual(picture[0], (width - pw) / 2, delta=1)
                # Thumbs: walking at the left, jumping and firing at the right.
                self.assertLess(controls['Right'][0], width / 2)
                self.assertGreater(controls['Jump'][0], width / 2)

    def test_real_buttons_with_names_shown_only_for_touch(self):
        tv = self.browser
        tv.emulate_touch_screen(915, 412)
        tv.open()
        buttons = tv.accessible_names('button')
        self.assertEqual(sorted(buttons), sorted(NAMES))
        # A key pressed on a keyboard hides them; a touch brings them back.
        tv.tap('ArrowLeft')
        page = tv.call('controls')
        self.assertEqual((page['layout'], set(page['controls'])), ('keyboard', {'Full screen'}))
        tv.touch('touchStart', [(1, 400, 200)])
        tv.touch('touchEnd', [(1, 400, 200)])
        self.assertEqual(tv.call('controls')['layout'], 'bars')

    def test_touches_reach_the_page_as_a_phones(self):
        # Browser.touch as the page sees it, the same in every engine: touch events with every
        # finger down and the ones that changed, and touch pointers. A finger left down when a
        # page is left is up on the next one.
        tv = self.browser
        tv.emulate_touch_screen(915, 412)
        tv.open()
        tv.touch('touchStart', [(1, 100, 100)])
        tv.open()
        tv.call('record_touches')
        tv.touch('touchStart', [(1, 100, 100)])
        tv.touch('touchStart', [(1, 100, 100), (2, 300, 200)])
        tv.touch('touchMove', [(1, 100, 100), (2, 320, 210)])
        tv.touch('touchMove', [(1, 110, 120), (2, 330, 220)])
        tv.touch('touchEnd', [(1, 110, 120)])
        tv.touch('touchEnd', [(2, 330, 220)])
        touch_events = tv.can('send every touch event')
        last = ("e[0] === 'touchend' && !e[1].length" if touch_events else
                "e[0] === 'pointerup' && e[2] === false")
        wait_for(lambda: tv.js("return seen.some(function(e) { return %s; })" % last),
                 what='the last finger up')
        seen = tv.js('return seen')
        self.assertEqual([e for e in seen if e[0].startswith('pointer')], [
            ['pointerdown', 'touch', True, [100, 100]],
            ['pointerdown', 'touch', False, [300, 200]],
            ['pointerup', 'touch', True, [110, 120]],
            ['pointerup', 'touch', False, [330, 220]]], seen)
        if not touch_events:
            return
        self.assertEqual([e for e in seen if e[0] in ('touchstart', 'touchend', 'touchcancel')], [
            ['touchstart', [[100, 100]], [[100, 100]]],
            ['touchstart', [[100, 100], [300, 200]], [[300, 200]]],
            ['touchend', [[330, 220]], [[110, 120]]],
            ['touchend', [], [[330, 220]]]], seen)
        # Moves of several fingers may come one finger at a time (Firefox), and a first touch
        # may be followed by a move to where it is: the fingers' places along the way.
        moves = [e[1] for e in seen if e[0] == 'touchmove']
        self.assertEqual(moves[-1], [[110, 120], [330, 220]], seen)
        self.assertIn([[100, 100], [320, 210]], moves, seen)

    def test_no_zoom_scroll_selection_or_menu(self):
        tv = self.browser
        tv.emulate_touch_screen(915, 412)
        tv.open()
        picture = tv.call('controls')['picture']
        x, y = centre(picture)
        if tv.can('zoom or scroll a page by touch'):
            self.pinch_tap_and_swipe(x, y)
        page = tv.call('controls')
        self.assertEqual(page['scale'], 1)
        self.assertEqual(page['scroll'], [0, 0])
        self.assertEqual(
            tv.call('touch_settings'),
            [True, 'none', 'none', '', 'width=device-width, initial-scale=1, viewport-fit=cover'])

    def pinch_tap_and_swipe(self, x, y):
        """A pinch spreading two fingers, a double tap, a swipe, a long press at (x, y)."""
        tv = self.browser
        tv.touch('touchStart', [(1, x - 20, y)])
        tv.touch('touchStart', [(1, x - 20, y), (2, x + 20, y)])
        for k in range(1, 11):
            tv.touch('touchMove', [(1, x - 20 - 25 * k, y - 10 * k), (2, x + 20 + 25 * k, y + 10 * k)])
        tv.touch('touchEnd', [(1, x - 270, y - 100), (2, x + 270, y + 100)])
        for _ in range(2):
            tv.touch('touchStart', [(3, x, y)])
            tv.touch('touchEnd', [(3, x, y)])
        tv.touch('touchStart', [(4, x, y + 100)])
        for k in range(1, 6):
            tv.touch('touchMove', [(4, x, y + 100 - 40 * k)])
        tv.touch('touchEnd', [(4, x, y - 100)])

    def test_full_screen_button_turns_it_on_and_off(self):
        tv = self.browser
        # Full screen is given only to a page with the focus.
        tv.cannot('give a page the focus')
        tv.emulate_touch_screen(915, 412)
        tv.open()
        button = centre(tv.call('controls')['controls']['Full screen'])
        for on in (True, False):
            tv.touch('touchStart', [(1,) + button])
            tv.touch('touchEnd', [(1,) + button])
            # The button's state follows the browser's fullscreenchange event, which Chromium
            # fires at its next animation frame, a little after fullscreenElement changes.
            wait_for(lambda: tv.js("return [!!document.fullscreenElement, document"
                                   ".getElementById('fullscreen').getAttribute('aria-pressed')]")
                     == [on, 'true' if on else 'false'], what='full screen %s' % on)
            page = tv.call('controls')
            picture = page['picture']
            self.assertAlmostEqual((picture[2] - picture[0]) / (picture[3] - picture[1]), 16 / 9,
                                   delta=0.01)
            self.assertEqual(set(page['controls']), NAMES)
        self.assertEqual(tv.console_errors(), [])


if __name__ == '__main__':
    main()
