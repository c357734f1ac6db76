#!/usr/bin/python3
# glyph_text_test.py -- the generator's own text fill (tools/glyph_text.py): the coverage of
# shapes whose exact areas are known, glyphs of Debian's DejaVu fonts filled the right way
# up with their holes open, and font files that cannot be read refused by name.
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import glyph_text  # noqa: E402

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'


def box(x0, y0, x1, y1, clockwise=True):
    """A rectangle as closed lines; the other way round it winds the other way."""
    pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    if not clockwise:
        pts.reverse()
    return [(a[0], a[1], b[0], b[1]) for a, b in zip(pts, pts[1:] + pts[:1])]


def overlap(px, py, x0, y0, x1, y1):
    """How much of pixel (px, py) the rectangle covers."""
    w = max(0.0, min(px + 1, x1) - max(px, x0))
    h = max(0.0, min(py + 1, y1) - max(py, y0))
    return w * h


def shoelace(lines):
    return abs(sum(x0 * y1 - x1 * y0 for x0, y0, x1, y1 in lines)) / 2


def curve_area(contour):
    """The signed area inside a TrueType contour, its quadratic pieces counted exactly: each
    adds its chord's share and two thirds of the triangle its control point makes."""
    pts = list(contour)
    if not pts[0][2] and pts[-1][2]:
        pts.insert(0, pts.pop())
    elif not pts[0][2]:
        pts.insert(0, ((pts[-1][0] + pts[0][0]) / 2, (pts[-1][1] + pts[0][1]) / 2, True))
    pieces, start, control = [], pts[0], None
    for p in pts[1:] + pts[:1]:
        if not p[2] and control is not None:
            middle = ((control[0] + p[0]) / 2, (control[1] + p[1]) / 2, True)
            pieces.append((start, control, middle))
            start = middle
        if not p[2]:
            control = p
            continue
        pieces.append((start, control, p))
        start, control = p, None
    area = 0.0
    for (ax, ay, _), c, (bx, by, _) in pieces:
        area += (ax * by - bx * ay) / 2
        if c is not None:
            area += ((c[0] - ax) * (by - ay) - (bx - ax) * (c[1] - ay)) / 3
    return area


class Coverage(unittest.TestCase):
    # (what, lines, the exact coverage of pixel (x, y))
    CASES = [
        ('a rectangle with fractional corners', box(1.3, 2.6, 7.8, 5.1),
         lambda x, y: overlap(x, y, 1.3, 2.6, 7.8, 5.1)),
        ('a rectangle within one column', box(3.2, 1.5, 3.7, 6.25),
         lambda x, y: overlap(x, y, 3.2, 1.5, 3.7, 6.25)),
        ('a hole wound the other way is empty',
         box(1, 1, 9, 9) + box(3.5, 3.5, 6.5, 6.5, clockwise=False),
         lambda x, y: overlap(x, y, 1, 1, 9, 9) - overlap(x, y, 3.5, 3.5, 6.5, 6.5)),
        ('two shapes wound the same way cover a pixel once',
         box(1, 1, 6.5, 6.5) + box(4.25, 4.25, 9, 9),
         lambda x, y: min(1.0, overlap(x, y, 1, 1, 6.5, 6.5) + overlap(x, y, 4.25, 4.25, 9, 9))),
    ]

    def test_known_areas(self):
        for what, lines, exact in self.CASES:
            with self.subTest(what):
                rows = glyph_text.fill_coverage(lines, 11, 11)
                for y, row in enumerate(rows):
                    for x, got in enumerate(row):
                        self.assertAlmostEqual(got, exact(x, y), places=9, msg='pixel %d,%d' % (x, y))

    def test_slanted_edges_keep_the_area(self):
        # A triangle and a thin sliver: every crossing of a cell by a slanted edge counts.
        for pts in ([(0.5, 0.5), (9.7, 3.2), (4.1, 9.9)], [(1.0, 1.0), (9.0, 1.4), (1.2, 1.9)]):
            lines = [(a[0], a[1], b[0], b[1]) for a, b in zip(pts, pts[1:] + pts[:1])]
            with self.subTest(pts):
                total = sum(map(sum, glyph_text.fill_coverage(lines, 11, 11)))
                self.assertAlmostEqual(total, shoelace(lines), places=9)


@unittest.skipUnless(os.path.exists(FONT), 'needs fonts-dejavu-core')
class Glyphs(unittest.TestCase):
    def setUp(self):
        self.font = glyph_text.Font(FONT)

    def test_glyph_ink_equals_its_outline_area(self):
        # 'O', 'B' and 'g' have holes, 'S' has none, and all are mostly curves: the holes stay
        # open and the curves are followed within a fifth of a percent of their area (a
        # tolerance of a fifth of a pixel loses twice that).
        scale = 80 / self.font.units_per_em
        for ch in 'OBgS':
            with self.subTest(ch):
                contours = self.font.outline(self.font.glyph(ch))
                signed = [curve_area(c) * scale * scale for c in contours]
                holes = min(signed) < 0 < max(signed)
                self.assertEqual(holes, ch in 'OBg', 'contours wound %s' % signed)
                lines = sum((glyph_text.contour_lines(c, scale, 10, 90) for c in contours), [])
                total = sum(map(sum, glyph_text.fill_coverage(lines, 100, 120)))
                self.assertAlmostEqual(total, abs(sum(signed)), delta=0.002 * total)

    def test_text_is_upright_and_centred_on_its_line(self):
        # 'L': the stem runs the ink's whole height at its left, the foot its whole width
        # at its bottom; the line's middle (y 50) is halfway between ascender and descender.
        mask, (left, top) = glyph_text.text_coverage(self.font, 'L', 100, 20.0, 50.0)
        ink = mask.point(lambda v: 255 if v >= 128 else 0)
        x0, y0, x1, y1 = ink.getbbox()
        column = [ink.getpixel((x0 + 2, y)) for y in range(y0, y1)]
        bottom = [ink.getpixel((x, y1 - 2)) for x in range(x0, x1)]
        top_row = [ink.getpixel((x, y0 + 2)) for x in range(x0, x1)]
        self.assertTrue(all(column) and all(bottom), 'not an upright L')
        self.assertLess(sum(top_row), sum(bottom) / 2)
        units = self.font.units_per_em
        baseline = 50.0 + (self.font.ascender + self.font.descender) / 2 * 100 / units
        self.assertAlmostEqual(top + y1, baseline, delta=1.0)

    def test_fonts_that_cannot_be_read(self):
        with open(FONT, 'rb') as f:
            data = f.read()
        # (what the file holds, words of the error)
        cases = [
            (b'not a font at all\n', 'not a TrueType font'),
            (data[:20], 'cut short'),
            (data[:200], 'FFTM table runs past the end of the file'),
        ]
        with tempfile.TemporaryDirectory() as work:
            for content, words in cases:
                path = os.path.join(work, 'font.ttf')
                with open(path, 'wb') as f:
                    f.write(content)
                with self.subTest(words), self.assertRaises(glyph_text.FontError) as caught:
                    glyph_text.Font(path)
                self.assertIn(words, str(caught.exception))
        with self.assertRaises(glyph_text.FontError) as caught:
            self.font.glyph('\u4e00')
        self.assertIn('has no glyph for', str(caught.exception))


if __name__ == '__main__':
    unittest.main()
