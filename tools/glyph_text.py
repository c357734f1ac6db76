"""glyph_text.py -- text for tools/make_images.py, drawn from the glyph outlines of a
TrueType font by the generator's own antialiased fill, so that a picture's text has the same
pixels whatever FreeType and Pillow are installed.

Font reads the tables a horizontal line of text needs (cmap, glyf, loca, hmtx, hhea, head);
text_coverage() places the glyphs on their advances, unhinted and unkerned, and fills the
quadratic outlines with the exact area each pixel has inside them (nonzero, clamped to 1).
Everything is plain float arithmetic in a fixed order, which gives the same result on every
IEEE machine: no library rounds anything here.
"""

import itertools
import math
import struct

from PIL import Image


class FontError(Exception):
    """A font file that cannot be read as the TrueType font it claims to be."""


class Font:
    """A TrueType font (glyf outlines) read from a file."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:4] not in (b"\x00\x01\x00\x00", b"true"):
            raise FontError("%s: not a TrueType font" % path)
        try:
            count = struct.unpack_from(">H", data, 4)[0]
            self.tables = {}
            for i in range(count):
                tag, _, offset, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
                tag = tag.decode("latin-1")
                if offset + length > len(data):
                    raise FontError("%s: its %s table runs past the end of the file" % (path, tag))
                self.tables[tag] = (offset, length)
            for tag in ("head", "hhea", "hmtx", "maxp", "loca", "glyf", "cmap"):
                if tag not in self.tables:
                    raise FontError("%s: no %s table (not a TrueType outline font)" % (path, tag))
            head = self.tables["head"][0]
            self.units_per_em = struct.unpack_from(">H", data, head + 18)[0]
            long_loca = struct.unpack_from(">h", data, head + 50)[0] == 1
            hhea = self.tables["hhea"][0]
            self.ascender, self.descender = struct.unpack_from(">hh", data, hhea + 4)
            metrics = struct.unpack_from(">H", data, hhea + 34)[0]
            glyphs = struct.unpack_from(">H", data, self.tables["maxp"][0] + 4)[0]
            loca = self.tables["loca"][0]
            if long_loca:
                self.loca = struct.unpack_from(">%dI" % (glyphs + 1), data, loca)
            else:
                self.loca = [2 * v for v in struct.unpack_from(">%dH" % (glyphs + 1), data, loca)]
            hmtx = self.tables["hmtx"][0]
            advances = struct.unpack_from(">" + "Hh" * metrics, data, hmtx)[0::2]
            self.advances = list(advances) + [advances[-1]] * (glyphs - metrics)
            self.cmap = self._read_cmap()
        except struct.error:
            raise FontError("%s: cut short" % path)
        self.outlines = {}

    def _read_cmap(self):
        """Character code -> glyph index, from the Unicode BMP subtable (format 4)."""
        data, base = self.data, self.tables["cmap"][0]
        count = struct.unpack_from(">H", data, base + 2)[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack_from(">HHI", data, base + 4 + 8 * i)
            sub = base + offset
            if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack_from(">H", data, sub)[0] == 4:
                break
        else:
            raise FontError("%s: no Unicode character map of format 4" % self.path)
        segments = struct.unpack_from(">H", data, sub + 6)[0] // 2
        ends = struct.unpack_from(">%dH" % segments, data, sub + 14)
        starts_at = sub + 16 + 2 * segments
        starts = struct.unpack_from(">%dH" % segments, data, starts_at)
        deltas = struct.unpack_from(">%dh" % segments, data, starts_at + 2 * segments)
        ranges_at = starts_at + 4 * segments
        ranges = struct.unpack_from(">%dH" % segments, data, ranges_at)
        cmap = {}
        for s, (start, end, delta, rng) in enumerate(zip(starts, ends, deltas, ranges)):
            for code in range(start, min(end, 0xFFFE) + 1):
                if rng == 0:
                    glyph = (code + delta) & 0xFFFF
                else:
                    at = ranges_at + 2 * s + rng + 2 * (code - start)
                    glyph = struct.unpack_from(">H", data, at)[0]
                    glyph = (glyph + delta) & 0xFFFF if glyph else 0
                if glyph:
                    cmap[code] = glyph
        return cmap

    def glyph(self, char):
        """The glyph index of a character; a character the font lacks is an error, not a box."""
        try:
            return self.cmap[ord(char)]
        except KeyError:
            raise FontError("%s has no glyph for %r" % (self.path, char))

    def advance(self, char):
        """The advance width of a character, in font units."""
        return self.advances[self.glyph(char)]

    def outline(self, index):
        """A glyph's contours in font units (y up): lists of (x, y, on_curve) points."""
        try:
            return self._outline(index, 0)
        except (struct.error, IndexError):
            raise FontError("%s: glyph %d is damaged" % (self.path, index))

    def _outline(self, index, depth):
        if index in self.outlines:
            return self.outlines[index]
        if depth > 8:
            raise FontError("%s: glyph components nested too deep" % self.path)
        data = self.data
        start, end = self.loca[index], self.loca[index + 1]
        contours = []
        if end > start:
            at = self.tables["glyf"][0] + start
            count = struct.unpack_from(">h", data, at)[0]
            at += 10
            contours = self._simple(at, count) if count >= 0 else self._composite(at, depth)
        self.outlines[index] = contours
        return contours

    def _simple(self, at, count):
        data = self.data
        ends = struct.unpack_from(">%dH" % count, data, at)
        at += 2 * count
        at += 2 + struct.unpack_from(">H", data, at)[0]  # the hinting instructions
        points = ends[-1] + 1 if count else 0
        flags = []
        while len(flags) < points:
            flag = data[at]
            at += 1
            repeat = 0
            if flag & 8:
                repeat = data[at]
                at += 1
            flags.extend([flag] * (repeat + 1))
        coords = []
        for short, same in ((2, 16), (4, 32)):  # x, then y
            value, values = 0, []
            for flag in flags[:points]:
                if flag & short:
                    delta = data[at]
                    at += 1
                    value += delta if flag & same else -delta
                elif not flag & same:
                    value += struct.unpack_from(">h", data, at)[0]
                    at += 2
                values.append(value)
            coords.append(values)
        contours, first = [], 0
        for last in ends:
            contours.append([(coords[0][i], coords[1][i], bool(flags[i] & 1))
                             for i in range(first, last + 1)])
            first = last + 1
        return contours

    def _composite(self, at, depth):
        data, contours = self.data, []
        while True:
            flags, index = struct.unpack_from(">HH", data, at)
            at += 4
            if flags & 1:
                dx, dy = struct.unpack_from(">hh", data, at)
                at += 4
            else:
                dx, dy = struct.unpack_from(">bb", data, at)
                at += 2
            if not flags & 2:
                raise FontError("%s: glyph components placed by point numbers are not supported"
                                % self.path)
            a, b, c, d = 1.0, 0.0, 0.0, 1.0
            if flags & 8:
                a = d = struct.unpack_from(">h", data, at)[0] / 16384
                at += 2
            elif flags & 0x40:
                a, d = (v / 16384 for v in struct.unpack_from(">hh", data, at))
                at += 4
            elif flags & 0x80:
                a, b, c, d = (v / 16384 for v in struct.unpack_from(">hhhh", data, at))
                at += 8
            for contour in self._outline(index, depth + 1):
                contours.append([(a * x + c * y + dx, b * x + d * y + dy, on) for x, y, on in contour])
            if not flags & 0x20:
                return contours


def contour_lines(contour, scale, ox, oy, tolerance=0.05):
    """A contour as line segments in pixel coordinates (y down, origin ox, oy), each
    quadratic piece cut into enough pieces to stay within `tolerance` pixels of the curve."""
    pts = [(ox + x * scale, oy - y * scale, on) for x, y, on in contour]
    if not pts:
        return []
    # Start on a point on the curve; between two off-curve points there is one halfway.
    if not pts[0][2]:
        if pts[-1][2]:
            pts = pts[-1:] + pts[:-1]
        else:
            (x0, y0, _), (x1, y1, _) = pts[-1], pts[0]
            pts = [((x0 + x1) / 2, (y0 + y1) / 2, True)] + pts
    lines = []
    x, y = pts[0][0], pts[0][1]
    control = None
    for px, py, on in pts[1:] + pts[:1]:
        if on:
            if control is None:
                lines.append((x, y, px, py))
            else:
                lines.extend(_quadratic(x, y, control[0], control[1], px, py, tolerance))
                control = None
            x, y = px, py
        else:
            if control is not None:
                mx, my = (control[0] + px) / 2, (control[1] + py) / 2
                lines.extend(_quadratic(x, y, control[0], control[1], mx, my, tolerance))
                x, y = mx, my
            control = (px, py)
    if control is not None:
        lines.extend(_quadratic(x, y, control[0], control[1], pts[0][0], pts[0][1], tolerance))
    return lines


def _quadratic(x0, y0, cx, cy, x1, y1, tolerance):
    # The curve strays from its chord by at most a quarter of the control point's distance
    # from the chord's middle; n pieces cut that by n squared.
    dx, dy = x0 - 2 * cx + x1, y0 - 2 * cy + y1
    stray = math.sqrt(dx * dx + dy * dy) / 4
    n = max(1, math.ceil(math.sqrt(stray / tolerance)))
    out, px, py = [], x0, y0
    for i in range(1, n + 1):
        t = i / n
        u = 1 - t
        qx = u * u * x0 + 2 * u * t * cx + t * t * x1
        qy = u * u * y0 + 2 * u * t * cy + t * t * y1
        out.append((px, py, qx, qy))
        px, py = qx, qy
    return out


def fill_coverage(lines, width, height):
    """How much of each pixel of a width x height grid lies inside the closed outline made
    of `lines` (x0, y0, x1, y1), by the nonzero rule: rows of floats 0..1.

    Each line adds to the cells it crosses the signed area between it and the cell's right
    edge; a running sum along a row then gives each pixel's winding-weighted coverage."""
    stride = width + 2
    acc = [0.0] * (stride * height)
    for x0, y0, x1, y1 in lines:
        if y0 == y1:
            continue
        direction = 1.0
        if y0 > y1:
            x0, y0, x1, y1 = x1, y1, x0, y0
            direction = -1.0
        slope = (x1 - x0) / (y1 - y0)
        x = x0
        if y0 < 0:
            x -= y0 * slope
            y0 = 0.0
        y1 = min(y1, float(height))
        row = int(y0)
        while row < y1:
            top, bottom = max(float(row), y0), min(row + 1.0, y1)
            d = (bottom - top) * direction
            x_next = x + slope * (bottom - top)
            left, right = (x, x_next) if x < x_next else (x_next, x)
            at = row * stride
            left_floor = math.floor(left)
            right_ceil = math.ceil(right)
            i0, i1 = int(left_floor), int(right_ceil)
            if i1 <= i0 + 1:
                # Within one column: the cell gets the part left of the line's middle.
                middle = (x + x_next) / 2 - left_floor
                acc[at + i0] += d - d * middle
                acc[at + i0 + 1] += d * middle
            else:
                per = 1.0 / (right - left)
                f0 = left - left_floor
                a0 = 0.5 * per * (1.0 - f0) * (1.0 - f0)
                f1 = right - right_ceil + 1.0
                a_end = 0.5 * per * f1 * f1
                acc[at + i0] += d * a0
                if i1 == i0 + 2:
                    acc[at + i0 + 1] += d * (1.0 - a0 - a_end)
                else:
                    a1 = per * (1.5 - f0)
                    acc[at + i0 + 1] += d * (a1 - a0)
                    for i in range(i0 + 2, i1 - 1):
                        acc[at + i] += d * per
                    a2 = a1 + (i1 - i0 - 3) * per
                    acc[at + i1 - 1] += d * (1.0 - a2 - a_end)
                acc[at + i1] += d * a_end
            x = x_next
            row += 1
    rows = []
    for row in range(height):
        sums = itertools.accumulate(acc[row * stride:row * stride + width])
        rows.append([min(1.0, abs(v)) for v in sums])
    return rows


def text_width(font, text, size, tracking=0.0):
    """The advance of a line of text at `size` pixels to the em, with `tracking` pixels
    between letters."""
    scale = size / font.units_per_em
    return sum(font.advance(ch) * scale for ch in text) + tracking * (len(text) - 1)


def text_coverage(font, text, size, x, y, tracking=0.0):
    """A line of text as an L picture and the place of its top-left corner: the text starts
    at x and is centred vertically on y (halfway between the font's ascender and descender,
    as the 'lm' anchor of most text layout does)."""
    scale = size / font.units_per_em
    baseline = y + (font.ascender + font.descender) / 2 * scale
    lines = []
    pen = x
    for ch in text:
        for contour in font.outline(font.glyph(ch)):
            lines.extend(contour_lines(contour, scale, pen, baseline))
        pen += font.advance(ch) * scale + tracking
    if not lines:
        return Image.new("L", (1, 1), 0), (0, 0)
    left = math.floor(min(min(seg[0], seg[2]) for seg in lines)) - 1
    top = math.floor(min(min(seg[1], seg[3]) for seg in lines)) - 1
    right = math.ceil(max(max(seg[0], seg[2]) for seg in lines)) + 1
    bottom = math.ceil(max(max(seg[1], seg[3]) for seg in lines)) + 1
    width, height = right - left, bottom - top
    moved = [(x0 - left, y0 - top, x1 - left, y1 - top) for x0, y0, x1, y1 in lines]
    rows = fill_coverage(moved, width, height)
    pixels = bytes(int(v * 255 + 0.5) for row in rows for v in row)
    return Image.frombytes("L", (width, height), pixels), (left, top)
