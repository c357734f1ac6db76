#!/usr/bin/python3
"""Draw every picture TALVORIN loads: the title, clear and game-over screens,
the six player frames, the three enemy frames, the shot and the map chips;
and the application icon at every size the desktop and the web app manifest use.

Everything is drawn from code, and the output is byte-for-byte reproducible: the
same files on Debian 12 and 13. Text is filled from the glyph outlines of Debian's
DejaVu fonts by glyph_text.py, and polygons and rounded rectangles by the fills
below, since FreeType and Pillow draw those differently from one release to the
next; what is left to Pillow (ellipses, lines, blurs, resizing, compositing, PNG
writing) gives the same pixels and bytes with Pillow 9.4 and 11.1. Regenerate with:

    /usr/bin/python3 tools/make_images.py [OUT_DIR] [--icons ICON_DIR]

With no argument the pictures go to the repository's img/ folder and the icons
to packaging/icons/. Naming either folder draws only what was named there.

--recompress then squeezes each game picture with Debian's zopflipng (package zopfli)
and keeps the smaller file only where it decodes to exactly the same pixels. That takes
about a minute for each full-screen picture, so it is for the files committed to img/;
tests/images/check_images.sh compares decoded pixels, which either way are the same; it
draws with --quick, the least compression, which halves the time and changes no pixel.
"""

import argparse
import io
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageOps

import glyph_text

# ---------------------------------------------------------------- sizes ----

SCREEN_W, SCREEN_H = 1920, 1080
TILE = 40
GRID_W, GRID_H = 48, 27
PLAYER_W, PLAYER_H = 64, 100
ENEMY_SIZE = 144
BULLET_SIZE = 20
SUPERSAMPLE = 4          # sprites are drawn this many times larger, then reduced
OUTLINE = 1.15           # sprite outline width, in final pixels
PIP_X = (25.5, 31.0, 36.5)   # life pips across the hero's chest

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT_BOLD = "DejaVuSans-Bold.ttf"
FONT_REGULAR = "DejaVuSans.ttf"

# -------------------------------------------------------------- palette ----
# Cool, dark arena; ice-white hero with teal trim; magenta creature;
# hot gold shots. Life colours follow the usual green / amber / red.

INK = (8, 10, 20)                  # sprite outlines, deepest shadow
NIGHT = (11, 14, 24)               # screen background

FLOOR = (21, 27, 42)
FLOOR_GROOVE = (13, 17, 28)
FLOOR_LIP = (27, 34, 52)

WALL = (78, 88, 114)
WALL_ALT = (70, 80, 106)
WALL_LIGHT = (112, 124, 154)
WALL_SHADE = (48, 55, 75)
WALL_MORTAR = (28, 32, 46)

ARMOR = (206, 220, 234)
ARMOR_LIGHT = (244, 250, 255)
ARMOR_SHADE = (138, 156, 184)
ARMOR_DARK = (74, 88, 118)
BOOT = (50, 60, 88)
GUN = (46, 54, 80)
GUN_LIGHT = (92, 104, 136)
TRIM = (38, 200, 196)
TRIM_DARK = (18, 116, 124)
VISOR = (16, 30, 48)
VISOR_GLOW = (150, 246, 255)
SCUFF = (84, 96, 124)

LIFE_COLOURS = {
    3: (86, 240, 170),
    2: (255, 192, 64),
    1: (255, 76, 76),
    0: (70, 74, 90),
}
PIP_OFF = (34, 40, 58)

BODY = (192, 56, 138)
BODY_LIGHT = (250, 130, 196)
BODY_DARK = (86, 20, 70)
WING = (104, 38, 118)
WING_BONE = (170, 86, 176)
HORN = (236, 220, 190)
HORN_SHADE = (168, 146, 118)
EYE = (252, 226, 90)
EYE_EDGE = (232, 124, 40)
MOUTH = (40, 6, 28)
TOOTH = (250, 240, 226)
EMBER = (255, 178, 96)

SHOT_CORE = (255, 255, 236)
SHOT_MID = (255, 214, 84)
SHOT_EDGE = (240, 128, 24)

TEXT_MAIN = (236, 244, 252)
TEXT_SOFT = (160, 176, 204)
TITLE_TOP = (250, 254, 255)
TITLE_BOTTOM = (92, 226, 214)
GOLD_TOP = (255, 246, 196)
GOLD_BOTTOM = (240, 156, 40)
RED_TOP = (255, 196, 180)
RED_BOTTOM = (214, 40, 52)
KEY_FACE = (226, 234, 246)
KEY_SIDE = (120, 134, 166)
KEY_TEXT = (20, 26, 42)
PANEL = (10, 14, 26)


# ------------------------------------------------------------- helpers ----

def mix(a, b, t):
    """Blend colour a toward colour b by t (0..1)."""
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def worn(colour, amount):
    """Drain colour and light from a colour; amount 0 leaves it unchanged."""
    grey = round(0.3 * colour[0] + 0.59 * colour[1] + 0.11 * colour[2])
    washed = mix(colour, (grey, grey, grey), 0.55 * amount)
    return mix(washed, INK, 0.42 * amount)


def rgba(colour, alpha=255):
    return tuple(colour[:3]) + (alpha,)


def solid(colour):
    """RGB colours become opaque RGBA; RGBA colours pass through."""
    return rgba(colour) if len(colour) == 3 else tuple(colour)


FONTS = {}


class Face:
    """A font at a size in pixels to the em."""

    def __init__(self, name, size):
        if name not in FONTS:
            path = os.path.join(FONT_DIR, name)
            try:
                FONTS[name] = glyph_text.Font(path)
            except OSError as e:
                sys.exit("make_images.py: cannot read %s: %s (Debian package fonts-dejavu-core)"
                         % (path, e.strerror))
        self.font, self.size = FONTS[name], size

    def getlength(self, text, tracking=0.0):
        """The advance of the text, with `tracking` pixels between letters."""
        return glyph_text.text_width(self.font, text, self.size, tracking)


def font(name, size):
    return Face(name, size)


# ------------------------------------------------------------ shapes ----
# Polygons and rounded rectangles are filled here rather than by Pillow, whose rules for
# the edge pixels of shapes with fractional corners changed between its versions: a pixel
# (x, y) is filled when the point (x, y) lies inside the shape (the even-odd rule), and the
# fill replaces what was there. Ellipses, lines, blurs, resizing and compositing give the
# same pixels with Pillow 9.4 and 11.1 and stay Pillow's.

def fill_spans(img, spans, colour):
    """Fill the pixel runs (y, x_first, x_last) of img with colour."""
    w, h = img.size
    spans = [(y, max(0, a), min(w - 1, b)) for y, a, b in spans if 0 <= y < h and a <= b]
    spans = [s for s in spans if s[1] <= s[2]]
    if not spans:
        return
    top, bottom = spans[0][0], spans[-1][0]
    left = min(s[1] for s in spans)
    right = max(s[2] for s in spans)
    mw = right - left + 1
    mask = bytearray(mw * (bottom - top + 1))
    for y, a, b in spans:
        at = (y - top) * mw - left
        mask[at + a:at + b + 1] = b"\xff" * (b - a + 1)
    img.paste(colour, (left, top),
              Image.frombytes("L", (mw, bottom - top + 1), bytes(mask)))


def fill_polygon(img, pts, colour):
    """The polygon through pts, filled with colour by the even-odd rule."""
    pts = [(float(x), float(y)) for x, y in pts]
    edges = [(a, b) for a, b in zip(pts, pts[1:] + pts[:1]) if a[1] != b[1]]
    spans = []
    for y in range(math.ceil(min(p[1] for p in pts)), math.floor(max(p[1] for p in pts)) + 1):
        xs = sorted(xa + (y - ya) * (xb - xa) / (yb - ya)
                    for (xa, ya), (xb, yb) in edges if min(ya, yb) <= y < max(ya, yb))
        for xl, xr in zip(xs[0::2], xs[1::2]):
            spans.append((y, math.ceil(xl), math.floor(xr)))
    fill_spans(img, spans, colour)


def fill_rounded_rect(img, box, radius, colour):
    """The box (x0, y0, x1, y1), edges included, with corners rounded by radius."""
    x0, y0, x1, y1 = (float(v) for v in box)
    r = max(0.0, min(float(radius), (x1 - x0) / 2, (y1 - y0) / 2))
    spans = []
    for y in range(math.ceil(y0), math.floor(y1) + 1):
        dy = max(y0 + r - y, y - (y1 - r), 0.0)
        inset = r - math.sqrt(max(0.0, r * r - dy * dy)) if dy > 0 else 0.0
        spans.append((y, math.ceil(x0 + inset), math.floor(x1 - inset)))
    fill_spans(img, spans, colour)


class Pen:
    """Draws on an RGBA layer using sprite coordinates scaled by k.
    Fills replace the pixels under them (no blending), so each translucent
    effect gets a layer of its own and layers are combined with stack()."""

    def __init__(self, size, k):
        self.k = k
        self.img = Image.new("RGBA", size, (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.img)

    def _pts(self, pts):
        return [(x * self.k, y * self.k) for x, y in pts]

    def poly(self, pts, fill):
        fill_polygon(self.img, self._pts(pts), solid(fill))

    def circle(self, cx, cy, r, fill):
        k = self.k
        self.draw.ellipse(((cx - r) * k, (cy - r) * k, (cx + r) * k, (cy + r) * k),
                          fill=solid(fill))

    def ellipse(self, box, fill):
        x0, y0, x1, y1 = box
        k = self.k
        self.draw.ellipse((x0 * k, y0 * k, x1 * k, y1 * k),
                          fill=solid(fill))

    def rect(self, box, fill, radius=0.0):
        x0, y0, x1, y1 = box
        k = self.k
        fill_rounded_rect(self.img, (x0 * k, y0 * k, x1 * k, y1 * k), radius * k, solid(fill))

    def line(self, pts, fill, width):
        self.draw.line(self._pts(pts), fill=solid(fill),
                       width=max(1, round(width * self.k)), joint="curve")
        # Round the two ends so strokes look like brush marks.
        r = width / 2
        for x, y in (pts[0], pts[-1]):
            self.circle(x, y, r, fill)

    def erase(self, pts):
        fill_polygon(self.img, self._pts(pts), (0, 0, 0, 0))


def stack(*layers):
    """Alpha-composite layers bottom to top."""
    out = layers[0]
    for layer in layers[1:]:
        out = Image.alpha_composite(out, layer)
    return out


def glow_of(layer, radius, strength=1.0):
    """A soft halo made from a layer's own shape and colours."""
    halo = layer.filter(ImageFilter.GaussianBlur(radius))
    if strength != 1.0:
        alpha = halo.getchannel("A").point(lambda v: min(255, round(v * strength)))
        halo.putalpha(alpha)
    return halo


def shaded_disc(pen, cx, cy, r, dark, mid, light, hx=-0.38, hy=-0.42, steps=48):
    """A sphere-like disc lit from the upper left (highlight offset hx, hy)."""
    for i in range(steps):
        t = i / steps
        rr = r * (1.0 - 0.9 * t)
        c = (cx + hx * r * t, cy + hy * r * t)
        colour = mix(dark, mid, t * 2) if t < 0.5 else mix(mid, light, (t - 0.5) * 2)
        pen.circle(c[0], c[1], rr, colour)


def add_outline(img, width_px, colour=INK):
    """Put a solid outline of width_px (in img pixels) behind the shape."""
    alpha = img.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
    # A blurred mask cut at ~2% grows the shape by about 2 sigma, evenly round.
    grown = alpha.filter(ImageFilter.GaussianBlur(width_px / 2.0))
    grown = grown.point(lambda v: 255 if v >= 6 else 0)
    base = Image.new("RGBA", img.size, rgba(colour))
    base.putalpha(grown)
    return Image.alpha_composite(base, img)


def reduce(img, size):
    """Downsample with premultiplied alpha so edges never pick up dark fringes."""
    return img.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")


def save_png(img, path, compress_level=9):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    clean = Image.new(img.mode, img.size)
    clean.paste(img)
    clean.save(path, "PNG", optimize=False, compress_level=compress_level)


# ------------------------------------------------------------ map chips ----

def wrapped_noise(size, cells, amplitude, seed):
    """Smooth value noise that repeats every `size` pixels in both directions."""
    rng = random.Random(seed)
    grid = [[rng.uniform(-1.0, 1.0) for _ in range(cells)] for _ in range(cells)]
    step = size / cells
    out = [[0.0] * size for _ in range(size)]
    for y in range(size):
        gy = y / step
        y0 = int(gy) % cells
        y1 = (y0 + 1) % cells
        ty = gy - int(gy)
        ty = ty * ty * (3 - 2 * ty)
        for x in range(size):
            gx = x / step
            x0 = int(gx) % cells
            x1 = (x0 + 1) % cells
            tx = gx - int(gx)
            tx = tx * tx * (3 - 2 * tx)
            top = grid[y0][x0] + (grid[y0][x1] - grid[y0][x0]) * tx
            bottom = grid[y1][x0] + (grid[y1][x1] - grid[y1][x0]) * tx
            out[y][x] = (top + (bottom - top) * ty) * amplitude
    return out


def shade(colour, delta):
    return tuple(max(0, min(255, round(c + delta))) for c in colour)


def floor_chip():
    """Dark floor plate. The groove is split between opposite edges so that
    tiles join into an even 2-pixel seam."""
    img = Image.new("RGB", (TILE, TILE))
    px = img.load()
    soft = wrapped_noise(TILE, 4, 2.2, seed=11)
    fine = wrapped_noise(TILE, 20, 1.2, seed=12)
    last = TILE - 1
    for y in range(TILE):
        for x in range(TILE):
            edge = min(x, last - x, y, last - y)
            if edge == 0:
                colour = FLOOR_GROOVE
            elif x == 1 or y == 1:
                colour = FLOOR_LIP
            else:
                colour = FLOOR
            px[x, y] = shade(colour, soft[y][x] + fine[y][x])
    # Four faint rivets near the plate corners.
    d = ImageDraw.Draw(img)
    for cx in (6, TILE - 7):
        for cy in (6, TILE - 7):
            d.point((cx, cy), fill=FLOOR_LIP)
            d.point((cx + 1, cy + 1), fill=FLOOR_GROOVE)
    return img


def wall_chip():
    """Two courses of stone brick, offset by half a brick. Mortar on the tile
    border is one pixel on each side, so neighbours form a 2-pixel joint."""
    img = Image.new("RGB", (TILE, TILE))
    px = img.load()
    course_h = TILE // 2
    grain = wrapped_noise(TILE, 8, 5.0, seed=21)
    fleck = wrapped_noise(TILE, 40, 3.5, seed=22)
    for y in range(TILE):
        course = y // course_h
        v = y % course_h
        offset = 0 if course == 0 else TILE // 2
        base = WALL if course == 0 else WALL_ALT
        for x in range(TILE):
            u = (x - offset) % TILE
            if u in (0, TILE - 1) or v in (0, course_h - 1):
                colour = shade(WALL_MORTAR, fleck[y][x] * 0.5)
            else:
                colour = base
                if u <= 2 or v <= 2:
                    colour = mix(base, WALL_LIGHT, 0.75 if (u == 1 or v == 1) else 0.4)
                if u >= TILE - 3 or v >= course_h - 3:
                    colour = mix(base, WALL_SHADE, 0.85 if (u == TILE - 2 or v == course_h - 2) else 0.45)
                colour = shade(colour, grain[y][x] + fleck[y][x])
            px[x, y] = colour
    # A few worn pits so the stone does not look printed.
    d = ImageDraw.Draw(img)
    for x, y in ((9, 8), (27, 5), (31, 29), (6, 31), (17, 26)):
        d.point((x, y), fill=WALL_SHADE)
        d.point((x + 1, y - 1), fill=mix(WALL, WALL_LIGHT, 0.5))
    return img


def map_chips():
    sheet = Image.new("RGB", (TILE * 2, TILE))
    sheet.paste(floor_chip(), (0, 0))
    sheet.paste(wall_chip(), (TILE, 0))
    return sheet


# --------------------------------------------------------------- player ----

def draw_blaster(pen, dx=0.0, dy=0.0):
    """The hero's blaster, muzzle to the right; (dx, dy) shifts it."""
    o = OUTLINE

    def box(x0, y0, x1, y1):
        return (x0 + dx, y0 + dy, x1 + dx, y1 + dy)
    pen.rect(box(45, 46, 51.5, 55.5), GUN, 1.8)
    pen.rect(box(42, 39.5, 61, 48.5), GUN, 2.5)
    pen.rect(box(43, 40.5, 60, 43), GUN_LIGHT, 1.2)
    pen.rect(box(47, 44.8, 56, 46.2), TRIM_DARK, 0.7)
    pen.rect(box(58.5, 40.6, 64 - o, 47.4), TRIM, 1.6)
    pen.rect(box(61, 41.8, 64 - o, 46.2), mix(TRIM, ARMOR_LIGHT, 0.6), 1.0)


def player_layers(life, k, armed=True):
    """The hero facing right, drawn in 64 x 100 units at k pixels per unit.
    `life` sets the core colour, the lit pips and the wear on the armour;
    life 0 (dark core) is only used on the game-over screen."""
    size = (round(PLAYER_W * k), round(PLAYER_H * k))
    core_colour = LIFE_COLOURS[life]
    o = OUTLINE

    back = Pen(size, k)
    # Scarf tails streaming behind; they fray shorter as lives are lost.
    fray = {3: 0.0, 2: 3.0, 1: 7.0, 0: 7.0}[life]
    back.poly([(24, 32), (14, 34), (6, 38), (o + 0.3, 44 - fray * 0.2), (6, 45),
               (3 + fray * 0.3, 54 - fray), (11, 49), (17, 41), (24, 38)], TRIM_DARK)
    back.poly([(24, 32), (14, 34), (6, 38), (o + 0.3, 44 - fray * 0.2), (8, 41), (16, 37.5), (24, 36)], TRIM)
    # Back arm.
    back.rect((13, 37, 21, 58), ARMOR_DARK, 4)
    back.rect((12.5, 54, 21.5, 60.5), BOOT, 3)
    # Back leg and boot.
    back.rect((19, 62, 29, 92), ARMOR_DARK, 3)
    back.poly([(17, 89), (30, 89), (31.5, 95), (31.5, 100 - o), (15, 100 - o), (15, 94)], BOOT)

    front = Pen(size, k)
    # Front leg, knee guards and boot.
    front.rect((33, 62, 43, 92), ARMOR_SHADE, 3)
    front.rect((32, 73, 44, 80), ARMOR, 2.5)
    front.rect((19.5, 73, 28.5, 79), ARMOR_SHADE, 2.5)
    front.poly([(31.5, 89), (44, 89), (48.5, 94), (48.5, 100 - o), (31.5, 100 - o)], BOOT)
    front.rect((33, 89, 45, 91), GUN_LIGHT)
    front.rect((17, 89, 29, 91), GUN_LIGHT)
    # Hips and belt.
    front.rect((17, 57, 46, 66), ARMOR_DARK, 3)
    front.rect((17, 58, 46, 61), GUN)
    front.rect((28.5, 57.5, 34.5, 62), TRIM, 1)
    # Chest plate, lit from the upper left.
    front.poly([(15, 35), (47, 35), (48.5, 45), (45, 59), (18, 59), (14.5, 45)], ARMOR_SHADE)
    front.poly([(15, 35), (45, 35), (46, 44), (42, 55), (19, 55), (15.5, 44)], ARMOR)
    front.poly([(17, 36.5), (30, 36.5), (24, 41), (17.5, 45)], ARMOR_LIGHT)
    # Core socket and the rail of life pips.
    front.circle(31, 45, 7.2, ARMOR_DARK)
    front.circle(31, 45, 5.8, VISOR)
    front.rect((21.5, 51.3, 40.5, 56.7), ARMOR_DARK, 2.7)
    for i, px in enumerate(PIP_X):
        front.poly([(px, 51.6), (px + 2.4, 54), (px, 56.4), (px - 2.4, 54)],
                   core_colour if i < life else PIP_OFF)
    # Scarf wrapped round the neck.
    front.rect((19, 30, 44, 37), TRIM_DARK, 3.5)
    front.rect((19, 30, 44, 34), TRIM, 2)
    # Helmet.
    front.ellipse((16.5, o, 49.5, 33), ARMOR_SHADE)
    front.ellipse((16.5, o, 48, 30.5), ARMOR)
    front.ellipse((20, 3.5, 34, 14), ARMOR_LIGHT)
    front.ellipse((22, 4.5, 34, 14), ARMOR)
    front.rect((28.5, o, 34.5, 12.5), TRIM, 2.5)
    front.rect((30.5, o + 0.8, 32.5, 11), mix(TRIM, ARMOR_LIGHT, 0.5), 1)
    front.rect((21, 23.5, 44, 31), ARMOR_SHADE, 3)
    front.rect((23, 25, 40, 27.5), ARMOR, 1.2)
    # Visor, facing forward.
    front.poly([(31, 12.5), (47, 10.5), (50.2, 14), (50.2, 21), (46, 23.5), (33, 23.5), (30, 18)], VISOR)
    # Front arm: pauldron, upper arm, and either the blaster or a hanging fist.
    front.rect((37, 41, 45, 52), ARMOR_SHADE, 3.5)
    if armed:
        front.rect((40, 45, 49, 52), ARMOR_SHADE, 3.5)
        draw_blaster(front)
        front.rect((44.5, 48, 51, 54), ARMOR, 2.5)
    else:
        front.rect((37, 48, 45, 59), ARMOR_SHADE, 3.5)
        front.rect((36.5, 55, 45.5, 61), ARMOR, 3)
    front.rect((33, 34, 47, 44.5), ARMOR_SHADE, 4.5)
    front.rect((33, 34, 46, 42.5), ARMOR, 4)
    front.rect((35, 35.2, 41, 37.4), ARMOR_LIGHT, 1.1)
    front.rect((33.5, 41.8, 46.5, 44), TRIM, 1)

    # Wear: scuffs at two lives, cracks at one.
    if life <= 2:
        front.line([(20, 15), (23, 19)], SCUFF, 0.9)
        front.line([(42, 36), (44.5, 39)], SCUFF, 0.9)
        front.line([(36, 72), (39, 75)], SCUFF, 0.8)
    if life <= 1:
        front.line([(19, 9), (22.5, 12), (21, 15.5), (24.5, 19), (23.5, 22)], ARMOR_DARK, 1.1)
        front.line([(19, 46), (22, 49), (20.5, 53)], ARMOR_DARK, 1.0)
        front.line([(35, 81), (38, 84), (37, 88)], ARMOR_DARK, 0.9)

    shapes = stack(back.img, front.img)

    light = Pen(size, k)
    visor_glow = VISOR_GLOW if life else mix(VISOR_GLOW, VISOR, 0.75)
    light.poly([(34.5, 15.5), (48, 14), (48, 17.5), (35.5, 19)], visor_glow)
    # Core: the hero's remaining life, glowing.
    light.circle(31, 45, 4.8, core_colour)
    light.circle(31, 45, 2.6, mix(core_colour, (255, 255, 255), 0.65 if life else 0.1))
    light.circle(29.6, 43.6, 1.0, (255, 255, 255) if life else mix(core_colour, ARMOR, 0.4))
    for i, px in enumerate(PIP_X):
        if i < life:
            light.poly([(px, 52.6), (px + 1.3, 54), (px, 55.4), (px - 1.3, 54)],
                       mix(core_colour, (255, 255, 255), 0.55))
    halo = glow_of(light.img, 2.2 * k, 1.3 if life else 0.0)
    # Keep the halo on the body so the hit box edge stays crisp.
    halo.putalpha(ImageChops.multiply(halo.getchannel("A"), shapes.getchannel("A")))
    return stack(shapes, halo, light.img)


def player_image(life, scale=1.0, armed=True):
    """Right-facing hero at `scale` times the game size."""
    k = SUPERSAMPLE * scale
    hi = add_outline(player_layers(life, k, armed), OUTLINE * k)
    return reduce(hi, (round(PLAYER_W * scale), round(PLAYER_H * scale)))


def dropped_blaster(scale):
    """The blaster on its own, for the game-over screen."""
    k = SUPERSAMPLE * scale
    pen = Pen((round(28 * k), round(20 * k)), k)
    draw_blaster(pen, -38, -38)
    hi = add_outline(pen.img, OUTLINE * k)
    return reduce(hi, (round(28 * scale), round(20 * scale)))


# ---------------------------------------------------------------- enemy ----

def ribbon(centre, widths):
    """Left and right edges of a stroke of varying width along a path."""
    left, right = [], []
    n = len(centre)
    for i, (x, y) in enumerate(centre):
        xa, ya = centre[max(0, i - 1)]
        xb, yb = centre[min(n - 1, i + 1)]
        length = math.hypot(xb - xa, yb - ya) or 1.0
        nx, ny = -(yb - ya) / length, (xb - xa) / length
        w = widths[i] / 2
        left.append((x + nx * w, y + ny * w))
        right.append((x - nx * w, y - ny * w))
    return left, right


def horn(pen, base, bend, tip, width, colour, shade_colour, broken_at=None):
    """A curved, tapering horn; broken_at (0..1) snaps it with a jagged end."""
    end = broken_at if broken_at is not None else 1.0
    steps = 16
    centre, widths = [], []
    for i in range(steps + 1):
        t = end * i / steps
        x = (1 - t) ** 2 * base[0] + 2 * (1 - t) * t * bend[0] + t * t * tip[0]
        y = (1 - t) ** 2 * base[1] + 2 * (1 - t) * t * bend[1] + t * t * tip[1]
        centre.append((x, y))
        widths.append(width * (1 - t) + 0.8 * t)
    left, right = ribbon(centre, widths)
    cap = []
    if broken_at is not None:
        (lx, ly), (rx, ry), (cx, cy) = left[-1], right[-1], centre[-1]
        cap = [((lx + cx) / 2 + 1.5, (ly + cy) / 2 - 2.5), (cx, cy + 1.5), ((rx + cx) / 2 - 1, (ry + cy) / 2 - 3)]
    pen.poly(left + cap + right[::-1], colour)
    # The side away from the light is shaded.
    far = right if sum(p[0] for p in right) > sum(p[0] for p in left) else left
    pen.poly(centre + far[::-1], mix(colour, shade_colour, 0.55))
    # Growth rings.
    for t in (0.22, 0.42, 0.62):
        if t < end - 0.05:
            i = round(t / end * steps)
            pen.line([left[i], centre[i], right[i]], shade_colour, 1.3)


def enemy_layers(life, k):
    """The creature, drawn in 144 x 144 units. Lower life breaks horns,
    tears the wings, cracks the hide and drains its colours."""
    size = (round(ENEMY_SIZE * k), round(ENEMY_SIZE * k))
    wear = {3: 0.0, 2: 0.36, 1: 0.64}[life]
    body, body_light, body_dark = worn(BODY, wear), worn(BODY_LIGHT, wear), worn(BODY_DARK, wear)
    wing, wing_bone = worn(WING, wear), worn(WING_BONE, wear)
    horn_colour, horn_shade = worn(HORN, wear * 0.6), worn(HORN_SHADE, wear * 0.6)
    eye_edge, eye_core = worn(EYE_EDGE, wear * 0.7), worn(EYE, wear * 0.7)
    cx, cy, r = 72.0, 76.0, 44.0

    def mirrored(pts):
        return [(2 * cx - x, y) for x, y in pts]

    # Bat wings behind the body, with finger bones.
    wings = Pen(size, k)
    left_wing = [(46, 58), (28, 40), (5, 26), (2.5, 44), (11, 50), (5, 62), (16, 66),
                 (12, 78), (28, 76), (44, 88)]
    wings.poly(left_wing, wing)
    wings.poly(mirrored(left_wing), wing)
    for tip in ((5, 26), (5, 62), (12, 78)):
        bone = [(44, 62), ((44 + tip[0]) / 2, (62 + tip[1]) / 2 - 3), tip]
        wings.line(bone, wing_bone, 2.2)
        wings.line(mirrored(bone), wing_bone, 2.2)
    if life <= 2:
        wings.erase([(138, 44), (131, 49), (136, 55), (142, 52)])
    if life <= 1:
        wings.erase([(17, 52), (24, 49), (27, 56), (20, 60)])
        wings.erase([(121, 68), (129, 64), (132, 72), (125, 74)])
        wings.erase([(3, 33), (9, 35), (5, 40)])

    # Tentacles; the shots have burned some of them off.
    tentacles = Pen(size, k)
    feelers = [(-26, 0.6), (-13, -0.4), (0, 0.8), (13, -0.6), (26, 0.4)]
    stumps = {3: set(), 2: {3}, 1: {1, 3}}[life]
    for i, (dx, phase) in enumerate(feelers):
        length = 8 if i in stumps else 30
        steps = 26
        for s in range(steps + 1):
            t = s / steps
            y = cy + 30 + t * length
            x = cx + dx * (1 + 0.25 * t) + math.sin(t * 4.0 + phase * 3) * 4.0 * t
            rad = 6.2 * (1 - t) + 1.6 * t if i not in stumps else 6.2 - 1.2 * t
            tentacles.circle(x, y, rad, mix(body_dark, body, 0.35 * (1 - t)))
        if i in stumps:
            tentacles.ellipse((cx + dx - 4.2, cy + 36.5, cx + dx + 4.2, cy + 40), EMBER)

    horns = Pen(size, k)
    left_break = None if life == 3 else 0.5
    right_break = 0.28 if life == 1 else None
    horn(horns, (46, 46), (34, 30), (29, 4), 14, horn_colour, horn_shade, left_break)
    horn(horns, (98, 46), (110, 30), (115, 4), 14, horn_colour, horn_shade, right_break)

    # Body: a lit sphere with a crest of spines and darker freckles.
    hide = Pen(size, k)
    for sx, h in ((60, 8), (72, 11), (84, 8)):
        hide.poly([(sx - 5, cy - r + 5), (sx, cy - r - h + 2), (sx + 5, cy - r + 5)], body_dark)
    shaded_disc(hide, cx, cy, r, body_dark, body, body_light)
    for fx, fy, fr in ((44, 92, 3), (51, 100, 2.2), (101, 90, 2.8), (95, 101, 2), (104, 60, 2.2)):
        hide.circle(fx, fy, fr, mix(body_dark, body, 0.45))

    # The single eye.
    ex, ey = 72.0, 68.0
    hide.ellipse((ex - 23, ey - 19, ex + 23, ey + 19), body_dark)
    eye = Pen(size, k)
    for i in range(16):
        t = i / 16
        s = 1 - 0.6 * t
        eye.ellipse((ex - 19 * s, ey - 16 * s, ex + 19 * s, ey + 16 * s), mix(eye_edge, eye_core, t))
    if life == 1:
        for pts in (((54, 66), (59, 64), (62, 67)), ((89, 71), (84, 73), (81, 70)), ((58, 77), (63, 75))):
            eye.line(list(pts), (196, 40, 40), 0.9)
    eye.ellipse((ex - 3.4, ey - 14, ex + 3.4, ey + 14), INK)
    glint = (255, 255, 255) if life > 1 else (206, 200, 206)
    eye.circle(ex - 8, ey - 7, 3.2, glint)
    eye.circle(ex + 7, ey + 8, 1.4, glint)
    # A heavy upper lid droops further as the creature weakens.
    lid = {3: 0.0, 2: 0.3, 1: 0.55}[life]
    if lid:
        edge = ey - 16 + 32 * lid
        eye.poly([(ex - 24, ey - 20), (ex + 24, ey - 20), (ex + 24, edge - 7), (ex, edge), (ex - 24, edge - 7)],
                 mix(body_dark, body, 0.7))
        eye.line([(ex - 21, edge - 6), (ex, edge), (ex + 21, edge - 6)], body_dark, 1.8)
    socket = Pen(size, k)
    socket.ellipse((ex - 19, ey - 16, ex + 19, ey + 16), (255, 255, 255))
    eye.img.putalpha(ImageChops.multiply(eye.img.getchannel("A"), socket.img.getchannel("A")))

    mouth = Pen(size, k)
    mouth.poly([(50, 94), (58, 99), (72, 101), (86, 99), (94, 94), (86, 105), (72, 108), (58, 105)], MOUTH)
    for tx in (58, 66, 78, 86):
        if life == 1 and tx == 78:
            continue
        top = 99.5 if tx in (66, 78) else 98.5
        mouth.poly([(tx - 2.5, top), (tx + 2.5, top), (tx, top + 4.5)], TOOTH)

    # Damage: cracks that glow with the heat of the shots that made them,
    # and at the last life a crater broken into the hide.
    cracks = []
    if life <= 2:
        cracks += [[(105, 47), (100, 52), (102, 57), (97, 61), (98, 66)],
                   [(39, 68), (45, 70), (46, 75), (51, 80)],
                   [(46, 75), (42, 80)]]
    if life <= 1:
        cracks += [[(57, 37), (61, 43), (58, 48), (61, 52)],
                   [(110, 80), (103, 83), (105, 89), (99, 96)],
                   [(105, 89), (110, 93)],
                   [(34, 86), (41, 88), (42, 95)],
                   [(84, 110), (81, 114), (84, 118)]]
    scars = Pen(size, k)
    crater = [(84, 104), (90, 100), (97, 103), (99, 110), (93, 113), (86, 112)]
    if life <= 1:
        scars.poly([(x + (x - 91) * 0.35, y + (y - 107) * 0.35) for x, y in crater], body_dark)
        scars.poly(crater, (34, 8, 30))
        scars.poly([(88, 106), (93, 104), (95, 109), (90, 110)], EMBER)
    for pts in cracks:
        scars.line(pts, INK, 2.8)
    for pts in cracks:
        scars.line(pts, EMBER, 1.0)

    shapes = stack(wings.img, tentacles.img, horns.img, hide.img, eye.img, mouth.img, scars.img)

    light = Pen(size, k)
    light.ellipse((ex - 15, ey - 12, ex + 15, ey + 12), rgba(eye_core, 255 if life == 3 else 150))
    for pts in cracks:
        light.line(pts, EMBER, 1.6)
    if life <= 1:
        light.poly(crater, EMBER)
    halo = glow_of(light.img, 3.0 * k, 0.9)
    halo.putalpha(ImageChops.multiply(halo.getchannel("A"), shapes.getchannel("A")))
    return stack(shapes, halo)


def enemy_image(life, scale=1.0):
    k = SUPERSAMPLE * scale
    hi = add_outline(enemy_layers(life, k), OUTLINE * k)
    s = round(ENEMY_SIZE * scale)
    return reduce(hi, (s, s))


# --------------------------------------------------------------- bullet ----

def bullet_image(scale=1.0):
    """A white-hot orb with a dark rim, a warm halo and a four-point sparkle."""
    k = SUPERSAMPLE * scale
    n = round(BULLET_SIZE * k)
    c = BULLET_SIZE / 2
    halo = Pen((n, n), k)
    halo.circle(c, c, 7.8, rgba(SHOT_MID, 255))
    halo_img = glow_of(halo.img, 1.4 * k, 1.1)

    spark = Pen((n, n), k)
    arm, waist = c - 0.4, 1.5
    spark.poly([(c, c - arm), (c + waist, c - waist), (c + arm, c), (c + waist, c + waist),
                (c, c + arm), (c - waist, c + waist), (c - arm, c), (c - waist, c - waist)],
               rgba(mix(SHOT_MID, SHOT_CORE, 0.4), 255))
    orb = Pen((n, n), k)
    orb.circle(c, c, 6.6, INK)
    shaded_disc(orb, c, c, 5.5, SHOT_EDGE, SHOT_MID, SHOT_CORE, hx=-0.2, hy=-0.25, steps=24)
    orb.circle(c - 1.5, c - 1.6, 1.5, (255, 255, 255))
    hi = stack(halo_img, spark.img, orb.img)
    return reduce(hi, (round(BULLET_SIZE * scale),) * 2)


# -------------------------------------------------------------- screens ----

def arena_backdrop(darken=0.5, tint=(20, 40, 70)):
    """The arena itself, dimmed, with a coloured light pooled in the middle."""
    chips = map_chips()
    floor, wall = chips.crop((0, 0, TILE, TILE)), chips.crop((TILE, 0, 2 * TILE, TILE))
    img = Image.new("RGB", (SCREEN_W, SCREEN_H))
    for gy in range(GRID_H):
        for gx in range(GRID_W):
            edge = gx in (0, GRID_W - 1) or gy in (0, GRID_H - 1)
            img.paste(wall if edge else floor, (gx * TILE, gy * TILE))
    img = Image.blend(img, Image.new("RGB", img.size, NIGHT), darken)
    # Pooled light: a radial gradient, bright in the middle.
    radial = Image.radial_gradient("L").resize((SCREEN_W, SCREEN_H), Image.BICUBIC)
    light = radial.point(lambda v: max(0, 110 - v))
    img = Image.composite(Image.new("RGB", img.size, tint), img,
                          light.filter(ImageFilter.GaussianBlur(40)))
    # Vignette toward the corners.
    vignette = radial.point(lambda v: min(255, max(0, (v - 150) * 2)))
    img = Image.composite(Image.new("RGB", img.size, (0, 0, 0)), img, vignette)
    return img.convert("RGBA")


def shot_trail(img, start, direction, bounces, colour=SHOT_MID):
    """Dotted diagonal path of a shot bouncing off the inner walls."""
    x, y = start
    dx, dy = direction
    inner = (TILE, TILE, SCREEN_W - TILE, SCREEN_H - TILE)
    pts = [(x, y)]
    for _ in range(bounces):
        tx = ((inner[2] if dx > 0 else inner[0]) - x) / dx
        ty = ((inner[3] if dy > 0 else inner[1]) - y) / dy
        t = min(tx, ty)
        x, y = x + dx * t, y + dy * t
        pts.append((x, y))
        if tx <= ty:
            dx = -dx
        if ty <= tx:
            dy = -dy
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    total = sum(math.dist(a, b) for a, b in zip(pts, pts[1:]))
    walked = 0.0
    for a, b in zip(pts, pts[1:]):
        seg = math.dist(a, b)
        s = 0.0
        while s < seg:
            t = s / seg
            px, py = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
            fade = 1 - (walked + s) / total
            rr = 2.0 + 2.0 * fade
            d.ellipse((px - rr, py - rr, px + rr, py + rr), fill=rgba(colour, round(40 + 110 * fade)))
            s += 26
        walked += seg
    img.alpha_composite(layer)
    return pts[0]


def text_mask(size, xy, text, fnt, tracking=0, stroke=0):
    """Text as an L mask, centred on xy, with optional letter spacing; `stroke` widens
    every letter by that many pixels all round."""
    x = xy[0] - fnt.getlength(text, tracking) / 2
    glyphs, corner = glyph_text.text_coverage(fnt.font, text, fnt.size, x, xy[1], tracking)
    if stroke:
        glyphs, corner = widened(glyphs, corner, stroke)
    mask = Image.new("L", size, 0)
    mask.paste(glyphs, corner)
    return mask


def widened(mask, corner, radius):
    """A mask grown by radius pixels all round: at each pixel the most of the mask within
    that distance (whole-pixel steps)."""
    w, h = mask.size
    out = Image.new("L", (w + 2 * radius, h + 2 * radius), 0)
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            if dx * dx + dy * dy <= radius * radius:
                moved = Image.new("L", out.size, 0)
                moved.paste(mask, (radius + dx, radius + dy))
                out = ImageChops.lighter(out, moved)
    return out, (corner[0] - radius, corner[1] - radius)


def vertical_gradient(size, top, bottom, y0, y1):
    grad = Image.new("RGBA", size)
    d = ImageDraw.Draw(grad)
    for y in range(size[1]):
        t = min(1.0, max(0.0, (y - y0) / max(1, y1 - y0)))
        d.line([(0, y), (size[0], y)], fill=rgba(mix(top, bottom, t)))
    return grad


def paint(img, mask, colour, alpha=1.0):
    layer = Image.new("RGBA", img.size, rgba(colour))
    layer.putalpha(mask.point(lambda v: round(v * alpha)) if alpha != 1.0 else mask)
    img.alpha_composite(layer)


def headline(img, y, text, size, top, bottom, glow, tracking):
    """Big display text: gradient face, dark rim, soft coloured glow."""
    fnt = font(FONT_BOLD, size)
    face = text_mask(img.size, (SCREEN_W / 2, y), text, fnt, tracking)
    rim = text_mask(img.size, (SCREEN_W / 2, y), text, fnt, tracking, stroke=max(3, size // 28))
    box = face.getbbox()
    paint(img, rim.filter(ImageFilter.GaussianBlur(size / 6)), glow, 0.85)
    shadow = ImageChops.offset(rim, 0, max(4, size // 24))
    paint(img, shadow, INK, 0.8)
    paint(img, rim, INK)
    fill = vertical_gradient(img.size, top, bottom, box[1], box[3])
    fill.putalpha(face)
    img.alpha_composite(fill)
    # A thin bright line across the upper letters, like polished metal.
    shine = Image.new("L", img.size, 0)
    ImageDraw.Draw(shine).rectangle((0, box[1] + (box[3] - box[1]) * 0.30,
                                     SCREEN_W, box[1] + (box[3] - box[1]) * 0.34), fill=90)
    paint(img, ImageChops.multiply(shine, face), (255, 255, 255))
    return box


def caption(img, xy, text, size, colour, name=FONT_REGULAR, tracking=0, anchor_left=False):
    fnt = font(name, size)
    if anchor_left:
        width = fnt.getlength(text, tracking)
        xy = (xy[0] + width / 2, xy[1])
    mask = text_mask(img.size, xy, text, fnt, tracking)
    paint(img, ImageChops.offset(mask, 0, 3), INK, 0.9)
    paint(img, mask, colour)
    return fnt.getlength(text, tracking)


def keycap(img, x, cy, label, size):
    """A keyboard key with its label; x is the left edge. Returns its width."""
    fnt = font(FONT_BOLD, size)
    pad = size * 0.55
    w = max(size * 1.7, fnt.getlength(label) + 2 * pad)
    h = size * 1.7
    depth = size * 0.16
    y0 = cy - h / 2
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    rad = size * 0.3
    fill_rounded_rect(layer, (x - 2, y0 - 2, x + w + 2, y0 + h + depth + 2), rad + 2, rgba(INK))
    fill_rounded_rect(layer, (x, y0 + depth, x + w, y0 + h + depth), rad, rgba(KEY_SIDE))
    fill_rounded_rect(layer, (x, y0, x + w, y0 + h), rad, rgba(KEY_FACE))
    fill_rounded_rect(layer, (x + 3, y0 + 3, x + w - 3, y0 + h * 0.45), rad * 0.8,
                      rgba(mix(KEY_FACE, (255, 255, 255), 0.55)))
    img.alpha_composite(layer)
    paint(img, text_mask(img.size, (x + w / 2, cy), label, fnt), KEY_TEXT)
    return w


def key_hint(img, x, cy, keys, action, size, colour=TEXT_MAIN):
    """One or more keycaps followed by what they do. Returns the end x."""
    for key in keys:
        x += keycap(img, x, cy, key, size) + size * 0.3
    x += size * 0.25
    x += caption(img, (x, cy + size * 0.05), action, round(size * 1.05), colour,
                 name=FONT_BOLD, anchor_left=True)
    return x


def hint_width(keys, action, size):
    fnt = font(FONT_BOLD, size)
    pad = size * 0.55
    w = sum(max(size * 1.7, fnt.getlength(k) + 2 * pad) + size * 0.3 for k in keys)
    return w + size * 0.25 + font(FONT_BOLD, round(size * 1.05)).getlength(action)


def hint_row(img, cy, hints, size, gap, colour=TEXT_MAIN):
    """A centred row of key hints."""
    widths = [hint_width(keys, action, size) for keys, action in hints]
    x = SCREEN_W / 2 - (sum(widths) + gap * (len(hints) - 1)) / 2
    for (keys, action), w in zip(hints, widths):
        key_hint(img, x, cy, keys, action, size, colour)
        x += w + gap


def panel(img, box, border, alpha=200):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    # A 2-pixel border round the fill.
    fill_rounded_rect(layer, box, 18, rgba(border, 150))
    x0, y0, x1, y1 = box
    fill_rounded_rect(layer, (x0 + 2, y0 + 2, x1 - 2, y1 - 2), 16, rgba(PANEL, alpha))
    img.alpha_composite(layer)


def ornament_rule(img, cy, half_width, colour):
    """A thin rule with a diamond in the middle and fading ends."""
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    cx = SCREEN_W / 2
    for i in range(int(half_width)):
        a = round(200 * (1 - i / half_width))
        if i > 22:
            d.point((cx + i, cy), fill=rgba(colour, a))
            d.point((cx - i, cy), fill=rgba(colour, a))
            d.point((cx + i, cy + 1), fill=rgba(colour, a // 2))
            d.point((cx - i, cy + 1), fill=rgba(colour, a // 2))
    fill_polygon(layer, [(cx, cy - 10), (cx + 10, cy), (cx, cy + 10), (cx - 10, cy)], rgba(colour, 230))
    fill_polygon(layer, [(cx, cy - 4), (cx + 4, cy), (cx, cy + 4), (cx - 4, cy)], rgba(NIGHT, 255))
    img.alpha_composite(layer)


def place(img, sprite, x, y, alpha=1.0, shadow=True):
    """Paste a sprite with its top-left at (x, y), with a soft floor shadow."""
    if shadow:
        sh = Image.new("RGBA", img.size, (0, 0, 0, 0))
        w, h = sprite.size
        ImageDraw.Draw(sh).ellipse((x + w * 0.1, y + h - w * 0.08, x + w * 0.9, y + h + w * 0.08),
                                   fill=(0, 0, 0, 150))
        img.alpha_composite(sh.filter(ImageFilter.GaussianBlur(8)))
    if alpha != 1.0:
        sprite = sprite.copy()
        sprite.putalpha(sprite.getchannel("A").point(lambda v: round(v * alpha)))
    img.alpha_composite(sprite, (round(x), round(y)))


def aura(img, cx, cy, radius, colour, strength):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                                  fill=rgba(colour, strength))
    img.alpha_composite(layer.filter(ImageFilter.GaussianBlur(radius / 2.5)))


def game_title():
    img = arena_backdrop(darken=0.45, tint=(18, 46, 70))
    # Faint paths of a shot and of the creature, both bouncing diagonally.
    shot = bullet_image(1.6)
    x, y = shot_trail(img, (250, 560), (-1, -1), 2)
    img.alpha_composite(shot, (round(x - 16), round(y - 16)))
    shot_trail(img, (1690, 720), (1, 1), 4, colour=BODY_LIGHT)
    aura(img, SCREEN_W / 2, 400, 520, (30, 120, 140), 70)

    # The duel: the hero on the floor at the left, the creature at the right.
    hero = player_image(3, 2.5)
    place(img, hero, 190, SCREEN_H - TILE - hero.height)
    beast = enemy_image(3, 2.0)
    aura(img, 1690, 720, 190, BODY, 70)
    place(img, beast, 1690 - beast.width / 2, 720 - beast.height / 2, shadow=False)

    caption(img, (SCREEN_W / 2, 226), "A DUEL IN THE WALLED ARENA", 30, TRIM,
            name=FONT_BOLD, tracking=10)
    ornament_rule(img, 276, 430, TRIM)
    headline(img, 400, "TALVORIN", 204, TITLE_TOP, TITLE_BOTTOM, (40, 200, 210), tracking=24)
    ornament_rule(img, 530, 430, TRIM)
    caption(img, (SCREEN_W / 2, 584), "Land three shots on the creature. Your shots bounce, and can hit you too.",
            30, TEXT_SOFT)

    hint_row(img, 690, [(["Enter"], "Start"), (["End"], "Quit")], 40, 120)

    panel(img, (470, 800, 1450, 965), TRIM)
    caption(img, (SCREEN_W / 2, 838), "DURING PLAY", 24, TRIM, name=FONT_BOLD, tracking=8)
    hint_row(img, 905, [(["\u2190", "\u2192"], "Walk"), (["\u2191"], "Jump"),
                        (["Space"], "Fire"), (["Esc"], "Title")], 28, 60, TEXT_MAIN)
    return img.convert("RGB")


def shattered(sprite, pieces, spread, seed):
    """Break a sprite into wedges flung out from its centre."""
    rng = random.Random(seed)
    w, h = sprite.size
    cx, cy = w / 2, h / 2
    out = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
    cuts = [2 * math.pi * i / pieces + rng.uniform(-0.12, 0.12) for i in range(pieces)]
    cuts.append(cuts[0] + 2 * math.pi)
    for i in range(pieces):
        a0, a1 = cuts[i], cuts[i + 1]
        mask = Image.new("L", sprite.size, 0)
        far = w * 1.5
        pts = [(cx, cy)]
        for t in range(5):
            a = a0 + (a1 - a0) * t / 4
            pts.append((cx + math.cos(a) * far, cy + math.sin(a) * far))
        fill_polygon(mask, pts, 255)
        piece = sprite.copy()
        piece.putalpha(ImageChops.multiply(sprite.getchannel("A"), mask))
        mid = (a0 + a1) / 2
        dist = spread * rng.uniform(0.7, 1.2)
        piece = piece.rotate(rng.uniform(-7, 7), resample=Image.BICUBIC, center=(cx, cy))
        out.alpha_composite(piece, (round(w / 2 + math.cos(mid) * dist), round(h / 2 + math.sin(mid) * dist)))
    return out


def embers(img, cx, cy, count, radii, seed):
    """Glowing flecks and hide shards scattered in a ring around (cx, cy)."""
    rng = random.Random(seed)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for i in range(count):
        a = 2 * math.pi * i / count + rng.uniform(-0.1, 0.1)
        dist = rng.uniform(*radii)
        x, y = cx + math.cos(a) * dist, cy + math.sin(a) * dist
        if i % 3 == 0:
            sz = rng.uniform(9, 15)
            spin = rng.uniform(0, math.pi)
            pts = [(x + math.cos(spin + j * 2.1) * sz, y + math.sin(spin + j * 2.1) * sz * 0.8) for j in range(3)]
            fill_polygon(layer, pts, rgba(worn(BODY, 0.5)))
            d.line(pts + pts[:1], fill=rgba(INK), width=1)
        else:
            rr = rng.uniform(3, 6)
            d.ellipse((x - rr - 3, y - rr - 3, x + rr + 3, y + rr + 3), fill=rgba(EMBER, 90))
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=rgba(mix(EMBER, (255, 255, 255), 0.4)))
    img.alpha_composite(layer)


def burst(img, cx, cy, rays, length, colour, seed):
    rng = random.Random(seed)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    for i in range(rays):
        a = 2 * math.pi * i / rays + rng.uniform(-0.05, 0.05)
        ln = length * rng.uniform(0.55, 1.0)
        wid = rng.uniform(0.02, 0.045)
        fill_polygon(layer, [(cx, cy),
                             (cx + math.cos(a - wid) * ln, cy + math.sin(a - wid) * ln),
                             (cx + math.cos(a + wid) * ln, cy + math.sin(a + wid) * ln)],
                     rgba(colour, 70))
    img.alpha_composite(layer.filter(ImageFilter.GaussianBlur(6)))


def game_clear():
    img = arena_backdrop(darken=0.5, tint=(70, 56, 26))
    cx, cy = SCREEN_W / 2, 300
    burst(img, cx, cy, 28, 480, GOLD_BOTTOM, seed=5)
    aura(img, cx, cy, 230, (255, 190, 90), 110)
    # The creature bursts apart, its pieces flung outward with the embers.
    broken = shattered(enemy_image(1, 2.0), 5, 92, seed=9)
    place(img, broken, cx - broken.width / 2, cy - broken.height / 2, shadow=False)
    embers(img, cx, cy, 26, (200, 340), seed=17)

    hero = player_image(3, 2.5)
    place(img, hero, 200, SCREEN_H - TILE - hero.height)

    headline(img, 600, "VICTORY", 190, GOLD_TOP, GOLD_BOTTOM, (240, 150, 40), tracking=22)
    ornament_rule(img, 712, 380, GOLD_BOTTOM)
    caption(img, (cx, 770), "The creature is defeated.", 54, TEXT_MAIN, name=FONT_BOLD)
    caption(img, (cx, 836), "Three shots found their mark.", 32, TEXT_SOFT)
    hint_row(img, 940, [(["Esc"], "Return to the title")], 32, 0, TEXT_SOFT)
    return img.convert("RGB")


def broken_pips(img, cy, count, size):
    """Empty, cracked life pips in a centred row."""
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    gap = size * 3.2
    x0 = SCREEN_W / 2 - gap * (count - 1) / 2

    def diamond(x, s):  # a pip's outline around (x, cy), s from its middle to each corner
        return [(x, cy - s), (x + s, cy), (x, cy + s), (x - s, cy)]
    for i in range(count):
        x = x0 + gap * i
        fill_polygon(layer, diamond(x, size + 5), rgba(INK))
        fill_polygon(layer, diamond(x, size), rgba(RED_BOTTOM))
        fill_polygon(layer, diamond(x, size - 6), rgba(PIP_OFF))
        d.line([(x - size * 0.15, cy - size + 2), (x + size * 0.2, cy - size * 0.2),
                (x - size * 0.2, cy + size * 0.25), (x + size * 0.1, cy + size - 2)],
               fill=rgba(INK), width=4)
    img.alpha_composite(layer)


def game_over():
    img = arena_backdrop(darken=0.55, tint=(70, 16, 24))
    cx = SCREEN_W / 2
    aura(img, cx, 270, 280, BODY, 80)
    beast = enemy_image(3, 2.5)
    place(img, beast, cx - beast.width / 2, 270 - beast.height / 2, shadow=False)

    # The hero lies fallen on the arena floor, core gone dark, blaster dropped.
    fallen = player_image(0, 2.5, armed=False).rotate(90, expand=True, resample=Image.BICUBIC)
    # Rest the back on the floor; the scarf drapes over the wall edge.
    place(img, fallen, 150, SCREEN_H - TILE - fallen.height + round(12 * 2.5))
    blaster = dropped_blaster(2.5).rotate(-12, expand=True, resample=Image.BICUBIC)
    place(img, blaster, 430, SCREEN_H - TILE - blaster.height + 4)

    headline(img, 600, "GAME OVER", 180, RED_TOP, RED_BOTTOM, (200, 30, 50), tracking=18)
    ornament_rule(img, 710, 380, RED_BOTTOM)
    caption(img, (cx, 768), "You are out of lives.", 54, TEXT_MAIN, name=FONT_BOLD)
    broken_pips(img, 852, 3, 26)
    hint_row(img, 950, [(["Esc"], "Return to the title")], 32, 0, TEXT_SOFT)
    return img.convert("RGB")


# ---------------------------------------------------------------- icon ----

ICON_SIZES = (16, 32, 48, 64, 128, 256)
WEB_ICON_SIZES = (192, 512)   # the browser version's web app manifest
ICON_ID = "io.github.talvorin.Talvorin"
ICON_SUPERSAMPLE = 8


def icon_image(size):
    """The application icon: the creature's head on a tile of the arena.
    Lengths are in 64ths of the icon; anything that must stay visible is
    given a floor in whole pixels (`px` units make one), and the fine detail
    (teeth, brick joints, floor plates, the shot) is left out at small sizes
    so the eye and the horns still read at 16 px."""
    k = ICON_SUPERSAMPLE * size / 64
    px = 64 / size
    n = size * ICON_SUPERSAMPLE
    detailed = size >= 48
    edge = 0.0 if size <= 32 else 2.0        # transparent margin round the tile
    rim = max(5.0, 1.25 * px)                # the wall round the floor
    radius = 12.0

    # The tile: an ink edge, a ring of wall lit from the top, the dark floor.
    tile = Pen((n, n), k)
    tile.rect((edge, edge, 64 - edge, 64 - edge), INK, radius)
    wall_mask = Pen((n, n), k)
    wall_mask.rect((edge + px, edge + px, 64 - edge - px, 64 - edge - px), (255, 255, 255),
                   radius - px)
    wall = vertical_gradient((n, n), WALL_LIGHT, WALL_SHADE, edge * k, (64 - edge) * k)
    wall.putalpha(wall_mask.img.getchannel("A"))
    inner = edge + px + rim
    floor_mask = Pen((n, n), k)
    floor_mask.rect((inner, inner, 64 - inner, 64 - inner), (255, 255, 255), radius - px - rim / 2)
    floor = Image.new("RGBA", (n, n), rgba(FLOOR))
    # Pooled teal light in the middle of the floor, as on the title screen.
    radial = Image.radial_gradient("L").resize((n, n), Image.BICUBIC)
    floor = Image.composite(Image.new("RGBA", (n, n), rgba((30, 78, 102))), floor,
                            radial.point(lambda v: max(0, 150 - v)))
    grooves, mortar = Pen((n, n), k), Pen((n, n), k)
    if detailed:
        # Floor plates, and the joints between the wall's bricks.
        for at in (16, 32, 48):
            grooves.line([(at, inner), (at, 64 - inner)], FLOOR_GROOVE, px)
            grooves.line([(inner, at), (64 - inner, at)], FLOOR_GROOVE, px)
        for cut in (9, 16, 23, 30, 37, 44, 51, 58):
            mortar.line([(cut, edge), (cut, inner)], WALL_MORTAR, px)
            mortar.line([(cut, 64 - inner), (cut, 64 - edge)], WALL_MORTAR, px)
            mortar.line([(edge, cut), (inner, cut)], WALL_MORTAR, px)
            mortar.line([(64 - inner, cut), (64 - edge, cut)], WALL_MORTAR, px)
    floor.putalpha(floor_mask.img.getchannel("A"))
    grooves.img.putalpha(ImageChops.multiply(grooves.img.getchannel("A"), floor_mask.img.getchannel("A")))
    mortar.img.putalpha(ImageChops.multiply(mortar.img.getchannel("A"), wall_mask.img.getchannel("A")))
    base = stack(tile.img, wall, mortar.img, floor, grooves.img)

    # The creature's head: horns, a lit sphere, one big eye and a grin.
    # At 32 px and below the head moves half a pixel so that the eye's slit
    # covers whole pixels, and at 16 px the eye grows to stay legible.
    cx, cy, r = 32.0 + (px / 2 if size <= 32 else 0.0), 38.0, 18.5
    eye = 1.3 if size <= 16 else 1.0
    head = Pen((n, n), k)
    horn(head, (21, 28), (14, 19), (11, edge + 4), 9, HORN, HORN_SHADE)
    horn(head, (43, 28), (50, 19), (53, edge + 4), 9, HORN, HORN_SHADE)
    shaded_disc(head, cx, cy, r, BODY_DARK, BODY, BODY_LIGHT)
    ex, ey = cx, cy - 3.5
    if size > 16:
        head.ellipse((ex - 12, ey - 10, ex + 12, ey + 10), BODY_DARK)
    for i in range(16):
        t = i / 16
        f = eye * (1 - 0.6 * t)
        head.ellipse((ex - 10 * f, ey - 8.5 * f, ex + 10 * f, ey + 8.5 * f), mix(EYE_EDGE, EYE, t))
    slit = max(1.1, 0.5 * px)
    head.ellipse((ex - slit, ey - 7.5 * eye, ex + slit, ey + 7.5 * eye), INK)
    if size >= 32:
        head.circle(ex - 4.5, ey - 3.5, max(1.6, 0.6 * px), (255, 255, 255))
    my = cy + 10
    head.poly([(cx - 9, my - 1), (cx, my + 1.5), (cx + 9, my - 1), (cx + 5, my + 4), (cx, my + 5),
               (cx - 5, my + 4)], MOUTH)
    if detailed:
        for tx in (cx - 4.5, cx + 4.5):
            head.poly([(tx - 1.6, my + 0.6), (tx + 1.6, my + 0.6), (tx, my + 3.2)], TOOTH)
    head_img = add_outline(head.img, ICON_SUPERSAMPLE * 1.0)

    glow = Pen((n, n), k)
    glow.circle(cx, cy, r + 4, rgba(BODY, 150))
    layers = [base, glow_of(glow.img, 4 * k)]
    if detailed:
        # A shot on its way in from the lower left.
        shot = Pen((n, n), k)
        for i, (x, y) in enumerate(((6.5 + edge, 59 - edge), (9.5 + edge, 56 - edge))):
            shot.circle(x, y, 0.8 + 0.4 * i, rgba(SHOT_MID, 120 + 60 * i))
        shot.circle(14, 51, 3.6, INK)
        shaded_disc(shot, 14, 51, 2.9, SHOT_EDGE, SHOT_MID, SHOT_CORE, hx=-0.2, hy=-0.25, steps=16)
        layers.append(shot.img)
    layers.append(head_img)
    out = stack(*layers)
    # Nothing may spill past the tile's rounded corners.
    out.putalpha(ImageChops.multiply(out.getchannel("A"), tile.img.getchannel("A")))
    return reduce(out, (size, size))


def png_bytes(img):
    """The PNG file save_png writes, as bytes."""
    buffer = io.BytesIO()
    clean = Image.new(img.mode, img.size)
    clean.paste(img)
    clean.save(buffer, "PNG", optimize=False, compress_level=9)
    return buffer.getvalue()


def windows_icon(images):
    """A Windows .ico holding every size as PNG data (Windows Vista and later read
    those): a header, one 16-byte entry per size, then the PNG files in order."""
    pngs = [png_bytes(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    for img, data in zip(images, pngs):
        w, h = img.size
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(pngs)


def build_icons():
    """Every icon file, keyed by its path relative to the icon folder, which
    has the layout of the hicolor icon theme; the same sizes in one .ico for the
    Windows version (windows/talvorin.ico); the browser version's in web/."""
    images = {s: icon_image(s) for s in ICON_SIZES}
    files = {"hicolor/%dx%d/apps/%s.png" % (s, s, ICON_ID): images[s] for s in ICON_SIZES}
    files["windows/talvorin.ico"] = windows_icon([images[s] for s in ICON_SIZES])
    files.update({"web/icon-%d.png" % s: icon_image(s) for s in WEB_ICON_SIZES})
    return files


# ----------------------------------------------------------------- main ----

def build_all():
    """Every output file, keyed by its path relative to the image folder."""
    files = {
        "GameTitle.png": game_title(),
        "GameClear.png": game_clear(),
        "GameOver.png": game_over(),
        "Bullet.png": bullet_image(),
        "Map/mapChip.png": map_chips(),
    }
    for life in (3, 2, 1):
        right = player_image(life)
        files["PlayerRightLife%d.png" % life] = right
        files["PlayerLeftLife%d.png" % life] = ImageOps.mirror(right)
        files["EnemyLife%d.png" % life] = enemy_image(life)
    return files


def write(files, out_dir, compress_level=9):
    for name, image in sorted(files.items()):
        path = os.path.join(out_dir, name)
        if isinstance(image, bytes):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(image)
        else:
            save_png(image, path, compress_level)
        print("wrote", os.path.normpath(path))


def pixels(path):
    """What a PNG file decodes to: its size and RGBA bytes."""
    with Image.open(path) as picture:
        return picture.size, picture.convert("RGBA").tobytes()


def recompress(files, out_dir):
    """Each picture squeezed losslessly by zopflipng, kept only where it is smaller and its
    pixels are exactly the drawn ones. Two at a time: one per core here."""
    names = sorted(n for n in files if n.endswith(".png"))
    with tempfile.TemporaryDirectory() as work:
        running = []
        for index, name in enumerate(names):
            path = os.path.join(out_dir, name)
            squeezed = os.path.join(work, "%d.png" % index)
            # One iteration, Paeth filters: nearly all of zopfli's gain on these pictures
            # (942 KB -> 874 KB for the title) at a fifth of its default time.
            running.append((path, squeezed, subprocess.Popen(
                ["zopflipng", "-y", "--iterations=1", "--filters=p", path, squeezed],
                stdout=subprocess.DEVNULL)))
            while len(running) >= 2 or (running and index == len(names) - 1):
                path, squeezed, process = running.pop(0)
                if process.wait() != 0:
                    sys.exit("make_images.py: zopflipng failed on %s" % path)
                if (os.path.getsize(squeezed) < os.path.getsize(path)
                        and pixels(squeezed) == pixels(path)):
                    os.replace(squeezed, path)
                    print("recompressed", os.path.normpath(path))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Draw the game's pictures and its application icon. With no "
                    "folder named, both go to their places in the repository; "
                    "otherwise only what is named is drawn.")
    parser.add_argument("out_dir", nargs="?", metavar="OUT_DIR",
                        help="folder for the game's pictures (the repository's img/)")
    parser.add_argument("--icons", metavar="ICON_DIR",
                        help="folder for the icons (the repository's packaging/icons/)")
    parser.add_argument("--recompress", action="store_true",
                        help="squeeze the game's pictures with zopflipng, pixels unchanged")
    parser.add_argument("--quick", action="store_true",
                        help="PNG files compressed the least: the same pixels in half the "
                             "time, for a check that compares pixels")
    args = parser.parse_args(argv[1:])
    out_dir, icon_dir = args.out_dir, args.icons
    level = 1 if args.quick else 9
    if out_dir is None and icon_dir is None:
        out_dir = os.path.join(here, os.pardir, "img")
        icon_dir = os.path.join(here, os.pardir, "packaging", "icons")
    try:
        if out_dir is not None:
            pictures = build_all()
            write(pictures, out_dir, level)
            if args.recompress:
                recompress(pictures, out_dir)
        if icon_dir is not None:
            write(build_icons(), icon_dir, level)
    except glyph_text.FontError as e:
        sys.exit("make_images.py: %s" % e)


if __name__ == "__main__":
    main(sys.argv)
