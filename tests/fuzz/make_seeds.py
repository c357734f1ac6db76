#!/usr/bin/python3
"""Write the picture fuzzer's seed files into tests/fuzz/seeds/ (or OUT_DIR).

Every PNG colour type at every bit depth, with and without tRNS, 16-bit, interlaced,
several image-data chunks, every row filter, ancillary chunks and trailing bytes; an
arena-sized chip sheet; and files of other formats named .png. The PNGs are written by
this script's own small encoder, so the output is the same on every machine:

    /usr/bin/python3 tests/fuzz/make_seeds.py [OUT_DIR]
"""

import os
import struct
import sys
import zlib

W, H = 13, 11  # odd sizes, so every interlace pass has a partial block

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def samples(x, y, channels, depth):
    """A pixel's samples: a pattern that uses the whole range of each channel."""
    spread = 2731 if depth == 16 else 1  # so that 16-bit samples reach their high byte
    return [((x * 7 + y * 5 + c * 3) * 37 + x * y) * spread % (1 << depth)
            for c in range(channels)]


def pack_row(row, depth):
    """Samples of one row as bytes, big-endian, packed below 8 bits."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in row)
    if depth == 8:
        return bytes(row)
    out, acc, bits = bytearray(), 0, 0
    for v in row:
        acc, bits = (acc << depth) | v, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def filter_row(kind, raw, previous, bpp):
    """PNG row filter `kind` (0..4) applied to raw bytes."""
    out = bytearray()
    for i, v in enumerate(raw):
        a = raw[i - bpp] if i >= bpp else 0
        b = previous[i] if previous else 0
        c = previous[i - bpp] if previous and i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out.append((v - pred) & 0xFF)
    return bytes([kind]) + bytes(out)


def image_data(width, height, channels, depth, interlaced):
    bpp = max(1, channels * depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    stream, row_number = bytearray(), 0
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        previous = None
        for y in range(y0, height, dy):
            if not xs:
                break
            row = [s for x in xs for s in samples(x, y, channels, depth)]
            raw = pack_row(row, depth)
            stream += filter_row(row_number % 5, raw, previous, bpp)
            previous, row_number = raw, row_number + 1
    return zlib.compress(bytes(stream), 9)


def png(colour, depth, *, interlaced=False, trns=None, extra=(), split=1, width=W, height=H,
        trailing=b""):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                      1 if interlaced else 0))
    for kind, data in extra:
        out += chunk(kind, data)
    if colour == 3:
        entries = 1 << depth
        palette = b"".join(bytes((i * 53 % 256, i * 101 % 256, (255 - i * 17) % 256))
                           for i in range(entries))
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = image_data(width, height, channels, depth, interlaced)
    step = max(1, -(-len(data) // split))
    for at in range(0, len(data), step):
        out += chunk(b"IDAT", data[at:at + step])
    return out + chunk(b"IEND", b"") + trailing


def seeds():
    yield "gray1.png", png(0, 1)
    yield "gray2.png", png(0, 2)
    yield "gray4.png", png(0, 4)
    yield "gray8.png", png(0, 8)
    yield "gray16.png", png(0, 16)
    yield "gray8_trns.png", png(0, 8, trns=struct.pack(">H", 37))
    yield "gray16_trns.png", png(0, 16, trns=struct.pack(">H", samples(1, 0, 1, 16)[0]))
    yield "rgb8.png", png(2, 8)
    yield "rgb16.png", png(2, 16)
    yield "rgb8_trns.png", png(2, 8, trns=struct.pack(">HHH", *samples(0, 0, 3, 8)))
    yield "palette1.png", png(3, 1)
    yield "palette2.png", png(3, 2)
    yield "palette4.png", png(3, 4)
    yield "palette8.png", png(3, 8)
    yield "palette8_trns.png", png(3, 8, trns=bytes(i * 29 % 256 for i in range(40)))
    yield "grayalpha8.png", png(4, 8)
    yield "grayalpha16.png", png(4, 16)
    yield "rgba8.png", png(6, 8)
    yield "rgba16.png", png(6, 16)
    yield "rgba8_interlaced.png", png(6, 8, interlaced=True)
    yield "rgb16_interlaced.png", png(2, 16, interlaced=True)
    yield "palette4_interlaced.png", png(3, 4, interlaced=True)
    yield "gray1_interlaced.png", png(0, 1, interlaced=True)
    yield "rgba8_split_idat.png", png(6, 8, split=5)
    yield "rgba8_text_trailing.png", png(6, 8, extra=[(b"tEXt", b"Comment\0seed"),
                                                      (b"gAMA", struct.pack(">I", 45455))],
                                         trailing=b"after the end")
    yield "chips80x40.png", png(6, 8, width=80, height=40)
    yield "not_png_text.png", b"just some words, not a picture\n"
    yield "not_png_xpm.png", (b'/* XPM */\nstatic char * x[] = {\n"8 8 2 1",\n"  c None",\n'
                              b'". c #FF0000",\n"..",\n};\n')
    yield "not_png_svg.png", b'<svg xmlns="http://www.w3.org/2000/svg" width="60000" height="60000"/>'
    yield "not_png_qoi.png", b"qoif" + struct.pack(">II", 60000, 60000) + b"\x04\x00" + bytes(8)
    yield "not_png_gif.png", b"GIF89a" + struct.pack("<HH", 60000, 60000) + bytes(7)
    yield "not_png_bmp.png", b"BM" + bytes(16) + struct.pack("<ii", 60000, 60000) + bytes(28)
    yield "not_png_jpeg.png", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(8)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "seeds")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv)
