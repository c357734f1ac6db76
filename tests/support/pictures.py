#!/usr/bin/python3
"""pictures.py -- what the window, install and Wine tests ask of their screenshots and
reference pictures, done by the project's own code with Pillow's decoders, so that the
answers are the same whichever ImageMagick (6 or 7) a release has.

    pictures.py describe PICTURE           its format, size and kind: "PNG 16x16 RGBA"
    pictures.py changed A B                how many pixels differ
    pictures.py rmse [--fit] A B [A B...]  root mean square difference, 0 (same) .. 1, one
                                           line per pair; --fit first scales each A to its
                                           B's size (each pixel the mean of its area)
    pictures.py brightest PICTURE REGION...  the highest channel value (0..255) in each
                                           region, on one line
    pictures.py count PICTURE RRGGBB       how many pixels have exactly that colour
    pictures.py write PICTURE OUT [--scale WxH] [--negate] [--tile WxH]
                                           PICTURE as an opaque RGB file (PPM or PNG by
                                           OUT's name; alpha dropped), scaled, negated or
                                           repeated to fill WxH
    pictures.py over SPRITE BACKGROUND OUT  SPRITE alpha-composited over BACKGROUND

A PICTURE may name a part of a file: FILE[WxH+X+Y]. A REGION is WxH+X+Y, or
around:WxH+X+Y for everything outside that rectangle. Pictures are compared only when they
have the same size and the same kind (RGB, or RGBA with its alpha); two that cannot be
compared, or a file that cannot be read, print why on one line and exit 1: that must never
read as equal. Exit 2 is a wrong command line.
"""
import re
import sys

from PIL import Image, ImageChops

GEOMETRY = re.compile(r'^(\d+)x(\d+)\+(\d+)\+(\d+)$')
SIZE = re.compile(r'^(\d+)x(\d+)$')


class Refused(Exception):
    """Why a picture cannot be read or compared: one line for the test's output."""


def reason_unreadable(error):
    if isinstance(error, FileNotFoundError):
        return 'not there'
    if isinstance(error, IsADirectoryError):
        return 'a folder, not a file'
    if isinstance(error, Image.UnidentifiedImageError):
        return 'not a picture'
    if isinstance(error, Image.DecompressionBombError):
        return 'too large'
    if isinstance(error, OSError) and 'truncated' in str(error):
        return 'cut short'
    if isinstance(error, OSError) and error.strerror:
        return error.strerror.lower()
    return 'damaged (%s)' % error


LOADED = {}


def ppm_maxval(path):
    """The largest sample value a binary PPM or PGM file declares (255 for 8 bits)."""
    with open(path, 'rb') as f:
        head = f.read(512)
    fields = re.sub(rb'#[^\n]*', b' ', head).split()
    return int(fields[3]) if len(fields) > 3 and fields[3].isdigit() else 0


def load(path):
    """The decoded file, as RGB or RGBA, and its format; each file is decoded once."""
    if path not in LOADED:
        try:
            with Image.open(path) as picture:
                # Pillow decodes PPM files of more than 8 bits a channel sample by sample in
                # Python, a minute for a screenshot: refused at once instead.
                if picture.format == 'PPM' and ppm_maxval(path) > 255:
                    raise Refused('cannot read %s: more than 8 bits a channel (screenshots are '
                                  'taken with -depth 8)' % path)
                picture.load()
                kind = 'RGBA' if ('A' in picture.getbands()
                                  or 'transparency' in picture.info) else 'RGB'
                if picture.mode not in ('1', 'L', 'LA', 'P', 'PA', 'RGB', 'RGBA'):
                    raise Refused('cannot read %s: %s pictures are not compared'
                                  % (path, picture.mode))
                LOADED[path] = (picture.convert(kind), picture.format)
        except (OSError, SyntaxError, ValueError, Image.DecompressionBombError) as e:
            raise Refused('cannot read %s: %s' % (path, reason_unreadable(e)))
    return LOADED[path]


def geometry(text, what):
    match = GEOMETRY.match(text)
    if not match:
        raise Refused('%s: %r is not WxH+X+Y' % (what, text))
    w, h, x, y = map(int, match.groups())
    return x, y, x + w, y + h


def size(text):
    match = SIZE.match(text)
    if not match or 0 in map(int, match.groups()):
        raise Refused('%r is not a size WxH' % text)
    return tuple(map(int, match.groups()))


def inside(p, text, what):
    """The box of a rectangle WxH+X+Y that lies wholly inside picture p."""
    box = geometry(text, what)
    if box[2] > p.width or box[3] > p.height or box[0] == box[2] or box[1] == box[3]:
        raise Refused('%s: %s is not inside its %dx%d' % (what, text, p.width, p.height))
    return box


def picture(spec):
    """FILE or FILE[WxH+X+Y]: the picture, or the part of it."""
    path, part = spec, None
    if spec.endswith(']') and '[' in spec:
        path, part = spec[:-1].rsplit('[', 1)
    whole, _ = load(path)
    return whole if part is None else whole.crop(inside(whole, part, path))


def described(p):
    return '%dx%d %s' % (p.width, p.height, p.mode)


def comparable(a, b, a_name, b_name):
    if a.size != b.size or a.mode != b.mode:
        raise Refused('not comparable: %s %s against %s %s' % (a_name, described(a), b_name, described(b)))


def differences(a, b):
    """Per channel, the histogram of |a - b|."""
    diff = ImageChops.difference(a, b)
    return [band.histogram() for band in diff.split()]


def changed(a_name, b_name):
    a, b = picture(a_name), picture(b_name)
    comparable(a, b, a_name, b_name)
    bands = ImageChops.difference(a, b).split()
    most = bands[0]
    for band in bands[1:]:
        most = ImageChops.lighter(most, band)
    return a.width * a.height - most.histogram()[0]


def rmse(a_name, b_name, fit=False):
    a, b = picture(a_name), picture(b_name)
    if fit and a.mode == b.mode:
        a = a.resize(b.size, Image.BOX)
    comparable(a, b, a_name, b_name)
    total = sum(v * v * n for histogram in differences(a, b) for v, n in enumerate(histogram))
    values = a.width * a.height * len(a.getbands())
    return (total / values) ** 0.5 / 255


def brightest(p, region, name):
    around = region.startswith('around:')
    x0, y0, x1, y1 = inside(p, region[len('around:'):] if around else region, name)
    if not around:
        boxes = [(x0, y0, x1, y1)]
    else:
        boxes = [(0, 0, p.width, y0), (0, y1, p.width, p.height), (0, y0, x0, y1), (x1, y0, p.width, y1)]
    boxes = [b for b in boxes if b[0] < b[2] and b[1] < b[3]]
    rgb = p.convert('RGB')
    return max([0] + [hi for box in boxes for _, hi in rgb.crop(box).getextrema()])


def count(p, colour):
    if not re.match(r'^#?[0-9A-Fa-f]{6}$', colour):
        raise Refused('%r is not a colour RRGGBB' % colour)
    value = tuple(bytes.fromhex(colour.lstrip('#')))
    colours = p.convert('RGB').getcolors(p.width * p.height)
    return sum(n for n, c in colours if c == value)


def write(p, out, options):
    p = p.convert('RGB')
    i = 0
    while i < len(options):
        option = options[i]
        if option == '--negate':
            p = ImageChops.invert(p)
        elif option in ('--scale', '--tile') and i + 1 < len(options):
            w, h = size(options[i + 1])
            if option == '--scale':
                p = p.resize((w, h), Image.BOX)
            else:
                field = Image.new('RGB', (w, h))
                for y in range(0, h, p.height):
                    for x in range(0, w, p.width):
                        field.paste(p, (x, y))
                p = field
            i += 1
        else:
            raise Refused('write: unknown option %r' % option)
        i += 1
    kind = 'PPM' if out.lower().endswith(('.ppm', '.pnm')) else 'PNG'
    try:
        p.save(out, kind)
    except OSError as e:
        raise Refused('cannot write %s: %s' % (out, reason_unreadable(e)))


def over(sprite_name, background_name, out):
    sprite, background = picture(sprite_name), picture(background_name)
    if sprite.size != background.size:
        raise Refused('not comparable: %s %s against %s %s' % (
            sprite_name, described(sprite), background_name, described(background)))
    result = Image.alpha_composite(background.convert('RGBA'), sprite.convert('RGBA')).convert('RGB')
    write(result, out, [])


def main(argv):
    command, args = (argv[1], argv[2:]) if len(argv) > 1 else ('', [])
    if command == 'describe' and len(args) == 1:
        p, form = load(args[0])
        return '%s %dx%d %s' % (form, p.width, p.height, p.mode)
    if command == 'changed' and len(args) == 2:
        return str(changed(*args))
    if command == 'rmse':
        fit = args[:1] == ['--fit']
        pairs = args[1:] if fit else args
        if pairs and len(pairs) % 2 == 0:
            return '\n'.join('%.6f' % rmse(a, b, fit) for a, b in zip(pairs[0::2], pairs[1::2]))
    if command == 'brightest' and len(args) >= 2:
        p = picture(args[0])
        return ' '.join(str(brightest(p, region, args[0])) for region in args[1:])
    if command == 'count' and len(args) == 2:
        return str(count(picture(args[0]), args[1]))
    if command == 'write' and len(args) >= 2:
        write(picture(args[0]), args[1], args[2:])
        return None
    if command == 'over' and len(args) == 3:
        over(*args)
        return None
    sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
    sys.exit(2)


if __name__ == '__main__':
    try:
        said = main(sys.argv)
    except Refused as refused:
        print(refused)
        sys.exit(1)
    if said is not None:
        print(said)
