#!/usr/bin/env python3
"""Draws CwbData24.bmp and CwbData48.bmp: a blue database drum on white, 24-bit colour.

Run: python3 packages/CwbData/draw_logo.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp_file(width, height, rows):
    """A 24-bit BMP file; rows are given top first as (r, g, b) tuples."""
    stride = (width * 3 + 3) // 4 * 4
    packed = []
    for row in reversed(rows):
        line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        packed.append(line.ljust(stride, b"\0"))
    pixels = b"".join(packed)
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return header + info + pixels


def drum(size):
    """A cylinder seen slightly from above: body, top ellipse and two bands."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = (x + 0.5) / size * 2 - 1  # -1..1 across
            v = (y + 0.5) / size          # 0..1 down
            inside = abs(u) <= 0.7 and 0.15 <= v <= 0.85
            top = (u / 0.7) ** 2 + ((v - 0.15) / 0.1) ** 2 <= 1
            bottom = (u / 0.7) ** 2 + ((v - 0.85) / 0.1) ** 2 <= 1
            band = any(abs(v - b) < 0.03 for b in (0.4, 0.62)) and abs(u) <= 0.7
            if top:
                row.append((120, 170, 240))
            elif band:
                row.append((20, 50, 120))
            elif inside or bottom:
                shade = int(60 + 80 * (1 - abs(u)))
                row.append((30, shade, 200))
            else:
                row.append((255, 255, 255))
        rows.append(row)
    return rows


for size in (24, 48):
    with open(os.path.join(HERE, f"CwbData{size}.bmp"), "wb") as f:
        f.write(bmp_file(size, size, drum(size)))
