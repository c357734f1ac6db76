#!/usr/bin/python3
"""web_preview.py -- the small preview of the title picture that the browser's page shows
before anything else has arrived, and keeps showing until the game's title frame shows the
title picture itself; made from the title picture's own pixels.

    /usr/bin/python3 tools/web_preview.py TITLE_PNG OUT_WEBP

tools/web_site.py calls preview() for every build. A third of the title's width and height
(each pixel the mean of a 3 x 3 block) as lossy WebP at quality 75: about 15 KB, which a
phone's network brings within a second, and which the page scales up to the canvas's place
(the browser smooths it) for the seconds the title picture itself takes. Measured against
the title at a phone's size (390 CSS pixels wide, 2 device pixels to one; mean CIE76 colour
difference, whole picture / the creature / the line of small text; the creature's mean
chroma against the title's):

    320 x 180, PNG, 64 colours (median cut)   18.4 KB   4.1 / 18.2 / 7.3   0.53 (grey)
    320 x 180, PNG, 64 colours (libimagequant) 17.3 KB  3.2 /  5.4 / 7.0   0.95
    480 x 270, WebP, quality 75               10.1 KB   3.2 /  5.8 / 6.2   0.98
    640 x 360, WebP, quality 75               15.1 KB   2.7 /  4.9 / 4.6   0.99
    640 x 360, JPEG, quality 75, 4:4:4        33.6 KB   2.4 /  3.8 / 4.7   1.00

A palette picks its few colours by how many pixels have them, so the small creature's
magenta loses to the arena's blues; WebP keeps every colour, and at twice the resolution
the small text reads too, in fewer bytes than the 64-colour PNG. Every browser that runs
the game in its worker decodes WebP (Safari since 14); one that cannot skips the preview
(the page's preload names its type) and shows the loading line alone until the game's
title.
"""
import io
import sys

from PIL import Image

SIZE = (640, 360)  # the 1920 x 1080 screen, each pixel the mean of a 3 x 3 block
QUALITY = 75


def preview(title_path):
    """The preview's WebP bytes; the same title gives the same bytes, with Debian 12's
    libwebp (1.2.4) as with Debian 13's (1.5.0): the box filter is Pillow's exact mean, and
    the encoder's choices at this quality and method did not change between them."""
    with Image.open(title_path) as title:
        small = title.convert('RGB').resize(SIZE, Image.BOX)
    out = io.BytesIO()
    small.save(out, 'WEBP', quality=QUALITY, method=6)
    return out.getvalue()


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: web_preview.py TITLE_PNG OUT_WEBP')
    with open(sys.argv[2], 'wb') as f:
        f.write(preview(sys.argv[1]))
