#!/usr/bin/env python3
"""Draws the product's bitmaps into this folder.

SplashScreen48.bmp and SplashScreen24.bmp: 24-bit colour, a red letter P on a diagonal green
gradient, anti-aliased by sampling each pixel on a grid. Binoculars.bmp: 16 by 16 in the
16-colour palette, the Find button's glyph; its bottom-left pixel (fuchsia) is the colour that
shows the button through.

Run: python3 resources/draw_logos.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp_file(width, height, bits_per_pixel, palette, rows):
    """A BMP file: rows are given top first as bytes already packed for the pixel depth."""
    stride = (len(rows[0]) + 3) // 4 * 4
    pixels = b"".join(row.ljust(stride, b"\0") for row in reversed(rows))
    colour_table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colour_table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits_per_pixel, 0, len(pixels),
                       3780, 3780, len(palette), 0)
    return header + info + colour_table + pixels


# The letter in a unit square (x right, y down): a stem and a bowl with a hole in it.
def in_letter(x, y):
    def half_disc(cx, cy, r):
        return x >= cx and (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    stem = 0.24 <= x <= 0.42 and 0.10 <= y <= 0.90
    outer = (0.24 <= x <= 0.54 and 0.10 <= y <= 0.62) or half_disc(0.54, 0.36, 0.26)
    hole = (0.42 <= x <= 0.54 and 0.26 <= y <= 0.46) or half_disc(0.54, 0.36, 0.10)
    return stem or (outer and not hole)


def logo(size):
    samples = 8
    dark, light = (0, 80, 20), (150, 230, 120)
    red, shade = (215, 20, 25), (110, 0, 0)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            # Gradient along the diagonal from the top-left corner to the bottom-right.
            t = (px + py) / (2 * (size - 1))
            ground = [round(d + (l - d) * t) for d, l in zip(dark, light)]
            cover = shadow = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    cover += in_letter(x, y)
                    # A soft drop shadow down and to the right lifts the letter off the ground.
                    shadow += in_letter(x - 0.05, y - 0.05)
            n = samples * samples
            a, s = cover / n, (shadow / n) * 0.5
            colour = [g * (1 - s) + k * s for g, k in zip(ground, shade)]
            colour = [round(c * (1 - a) + r * a) for c, r in zip(colour, red)]
            row += bytes((colour[2], colour[1], colour[0]))
        rows.append(bytes(row))
    return bmp_file(size, size, 24, [], rows)


PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# . fuchsia (shows the button)  K black  D grey  S silver  W white  N navy  B blue  A aqua
BINOCULARS = [
    "................",
    "..KKKK....KKKK..",
    "..KSWK....KSWK..",
    "..KDSK....KDSK..",
    ".KKKKKKKKKKKKKK.",
    ".KSWSDKSSKSWSDK.",
    "KSWSSDKDDKSWSSDK",
    "KSSSSDK..KSSSSDK",
    "KDSSDDK..KDSSDDK",
    "KKKKKKK..KKKKKKK",
    "KNAWBNK..KNAWBNK",
    "KNABBNK..KNABBNK",
    "KNBBBNK..KNBBBNK",
    "KNNNNNK..KNNNNNK",
    ".KKKKK....KKKKK.",
    "................",
]
GLYPH_COLOURS = {".": 13, "K": 0, "D": 8, "S": 7, "W": 15, "N": 4, "B": 12, "A": 14}


def binoculars():
    rows = []
    for line in BINOCULARS:
        assert len(line) == 16
        indices = [GLYPH_COLOURS[c] for c in line]
        rows.append(bytes(hi << 4 | lo for hi, lo in zip(indices[0::2], indices[1::2])))
    return bmp_file(16, 16, 4, PALETTE16, rows)


def main():
    for name, data in (("SplashScreen48.bmp", logo(48)), ("SplashScreen24.bmp", logo(24)),
                       ("Binoculars.bmp", binoculars())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
