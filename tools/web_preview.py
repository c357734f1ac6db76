#!/usr/bin/python3
"""web_preview.py -- the small preview of the title picture that the browser's page shows
before anything else has arrived, made from the title picture's own pixels.

    /usr/bin/python3 tools/web_preview.py TITLE_PNG OUT_PNG

tools/web_site.py calls preview() for every build. A sixth of the title's width and height
in 64 colours: about 18 KB, which a phone's network brings within a second, and which the
page scales up to the canvas's place (the browser smooths it) until the full title arrives.
"""
import io
import sys

from PIL import Image

SIZE = (320, 180)  # the 1920 x 1080 screen, each pixel the mean of a 6 x 6 block
COLOURS = 64


def preview(title_path):
    """The preview's PNG bytes; the same title gives the same bytes."""
    with Image.open(title_path) as title:
        small = title.convert('RGB').resize(SIZE, Image.BOX)
    # One palette chosen from the picture's own colours; no dithering, whose noise the
    # page's smoothing would only blur.
    small = small.quantize(COLOURS, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    out = io.BytesIO()
    small.save(out, 'PNG', optimize=True)
    return out.getvalue()


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: web_preview.py TITLE_PNG OUT_PNG')
    with open(sys.argv[2], 'wb') as f:
        f.write(preview(sys.argv[1]))
