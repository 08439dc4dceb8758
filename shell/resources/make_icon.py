#!/usr/bin/env python3
"""Draws the installer's program icon (resource 101): a monitor whose screen
shows a yellow disc and a red square, at 32x32 and 16x16. Each image has 16
colours of its own and a transparency mask: the picture has hard edges, so
that is all it needs, at a fifth of the bytes of a 32-bit image. Writes
installer.ico beside this script; run it again after changing the picture and
keep the result with the sources.

    python3 shell/resources/make_icon.py
"""

import pathlib
import struct

TRANSPARENT = (0, 0, 0, 0)

# The picture, in unit coordinates (0 to 1 across and down), back to front:
# each part is a test on the pixel's centre and its colour (red, green, blue,
# alpha).
PARTS = [
    (lambda u, v: 0.06 <= u <= 0.94 and 0.09 <= v <= 0.72, (0x3C, 0x3C, 0x44, 0xFF)),  # bezel
    (lambda u, v: 0.13 <= u <= 0.87 and 0.16 <= v <= 0.65, None),  # screen, see below
    (lambda u, v: (u - 0.36) ** 2 + (v - 0.33) ** 2 <= 0.11**2, (0xF8, 0xD8, 0x30, 0xFF)),  # disc
    (lambda u, v: 0.54 <= u <= 0.76 and 0.40 <= v <= 0.60, (0xF0, 0x60, 0x40, 0xFF)),  # square
    (lambda u, v: 0.41 <= u <= 0.59 and 0.72 < v <= 0.82, (0x90, 0x90, 0x98, 0xFF)),  # neck
    (lambda u, v: 0.22 <= u <= 0.78 and 0.82 < v <= 0.91, (0x60, 0x60, 0x68, 0xFF)),  # base
]


SCREEN_BANDS = 8


def screen_colour(v):
    """A night-blue screen, lighter towards the bottom in a few bands."""
    t = min(int((v - 0.16) / (0.65 - 0.16) * SCREEN_BANDS), SCREEN_BANDS - 1) / (SCREEN_BANDS - 1)
    return (0x10 + int(0x20 * t), 0x28 + int(0x40 * t), 0x90 + int(0x50 * t), 0xFF)


def pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    colour = TRANSPARENT
    for inside, part_colour in PARTS:
        if inside(u, v):
            colour = part_colour if part_colour is not None else screen_colour(v)
    return colour


def image(size):
    """One icon image: BITMAPINFOHEADER (height doubled for the mask), 16
    palette entries (blue, green, red, 0), the 4-bit colour rows bottom up,
    then the 1-bit AND mask (1 = transparent); every row padded to 32 bits."""
    pixels = [[pixel(x, y, size) for x in range(size)] for y in range(size)]
    palette = [TRANSPARENT]
    for row in pixels:
        for colour in row:
            if colour[3] != 0 and colour not in palette:
                palette.append(colour)
    assert len(palette) <= 16, f"{len(palette)} colours do not fit a 16-colour image"
    palette += [TRANSPARENT] * (16 - len(palette))

    colour_row_bytes = (size * 4 + 31) // 32 * 4
    mask_row_bytes = (size + 31) // 32 * 4
    colour_rows = bytearray()
    mask_rows = bytearray()
    for row in reversed(pixels):
        indices = bytearray(colour_row_bytes)
        bits = bytearray(mask_row_bytes)
        for x, colour in enumerate(row):
            index = palette.index(colour) if colour[3] != 0 else 0
            indices[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        colour_rows += indices
        mask_rows += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                         len(colour_rows) + len(mask_rows), 0, 0, 16, 0)
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b, _ in palette)
    return header + quads + colour_rows + mask_rows


def icon(sizes):
    """ICONDIR, one ICONDIRENTRY per image, then the images."""
    images = [image(size) for size in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("installer.ico")
    target.write_bytes(icon([32, 16]))
    print(f"{target}: {target.stat().st_size} bytes")
