#!/usr/bin/env python3
"""The Wayland window test's picture checks, on decoded pixels (Pillow reads PNG and PPM).

  wayland_pictures.py differ A B    how many pixels differ (any channel)
  wayland_pictures.py rmse A B      root mean square difference of the channels, 0 .. 1
  wayland_pictures.py bars A RECT   the largest channel value outside RECT (0: black bars)
  wayland_pictures.py count A RRGGBB  how many pixels have exactly that colour
  wayland_pictures.py size A        its size, WIDTHxHEIGHT

A picture is a file, or a part of one: FILE@WIDTHxHEIGHT+X+Y. Prints the figure and exits 0;
when the pictures cannot be compared (unreadable, another size, transparent pixels, a part
outside the picture), prints why and exits 1, so that it never reads as a match.
"""
import re
import sys

from PIL import Image, ImageChops

RECT = re.compile(r"^(\d+)x(\d+)\+(\d+)\+(\d+)$")


class Refused(Exception):
    pass


def parse_rect(text):
    match = RECT.match(text)
    if not match:
        raise Refused(f"not a rectangle WIDTHxHEIGHT+X+Y: {text}")
    width, height, x, y = map(int, match.groups())
    return x, y, x + width, y + height


def load(spec):
    name, _, part = spec.partition("@")
    try:
        with Image.open(name) as picture:
            picture.load()
    except (OSError, ValueError) as error:
        raise Refused(f"cannot read {name}: {error}") from None
    if picture.mode in ("RGBA", "LA", "PA") or "transparency" in picture.info:
        alpha = picture.convert("RGBA").getchannel("A")
        if alpha.getextrema()[0] != 255:
            raise Refused(f"{name} has transparent pixels")
    picture = picture.convert("RGB")
    if part:
        box = parse_rect(part)
        if box[2] > picture.width or box[3] > picture.height:
            raise Refused(f"{part} is not inside {name} ({picture.width}x{picture.height})")
        picture = picture.crop(box)
    return picture


def comparable(a_spec, b_spec):
    a, b = load(a_spec), load(b_spec)
    if a.size != b.size:
        raise Refused(f"not comparable: {a.width}x{a.height} against {b.width}x{b.height}")
    return a, b


def largest_channel(picture):
    """One band holding, for each pixel, its largest channel."""
    red, green, blue = picture.split()
    return ImageChops.lighter(ImageChops.lighter(red, green), blue)


def differ(a_spec, b_spec):
    a, b = comparable(a_spec, b_spec)
    same = largest_channel(ImageChops.difference(a, b)).histogram()[0]
    return a.width * a.height - same


def rmse(a_spec, b_spec):
    a, b = comparable(a_spec, b_spec)
    histogram = ImageChops.difference(a, b).histogram()
    squares = sum(count * (value % 256) ** 2 for value, count in enumerate(histogram))
    channels = 3 * a.width * a.height
    return (squares / channels) ** 0.5 / 255


def bars(spec, rect_text):
    picture = load(spec)
    box = parse_rect(rect_text)
    outside = picture.copy()
    outside.paste((0, 0, 0), box)
    return largest_channel(outside).getextrema()[1]


def count(spec, colour):
    if not re.match(r"^[0-9A-Fa-f]{6}$", colour):
        raise Refused(f"not a colour RRGGBB: {colour}")
    picture = load(spec)
    wanted = [int(colour[i:i + 2], 16) for i in (0, 2, 4)]
    masks = [band.point(lambda v, w=w: 255 if v == w else 0)
             for band, w in zip(picture.split(), wanted)]
    both = ImageChops.darker(ImageChops.darker(masks[0], masks[1]), masks[2])
    return both.histogram()[255]


def size(spec):
    picture = load(spec)
    return f"{picture.width}x{picture.height}"


COMMANDS = {"differ": (differ, 2), "rmse": (rmse, 2), "bars": (bars, 2), "count": (count, 2),
            "size": (size, 1)}


def main(argv):
    command, arguments = COMMANDS.get(argv[1] if len(argv) > 1 else "", (None, -1))
    if command is None or len(argv) != 2 + arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        figure = command(*argv[2:])
    except Refused as why:
        print(why)
        return 1
    print(f"{figure:.6f}" if isinstance(figure, float) else figure)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
