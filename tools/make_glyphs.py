#!/usr/bin/env python3
"""Writes the membership buttons' glyphs personal/img/add.bmp and personal/img/del.bmp.

23 x 21 pixels, 24-bit, bottom-up rows. The background is magenta: the button draws the colour
of the bottom-left pixel transparent. Run once; the files are kept in the repository.
"""
import struct
import sys
from pathlib import Path

W, H = 23, 21
BACK = (255, 0, 255)


def plus(x, y):
    return (10 <= x <= 12 and 4 <= y <= 16) or (5 <= x <= 17 and 9 <= y <= 11)


def minus(x, y):
    return 5 <= x <= 17 and 9 <= y <= 11


def picture(shape, fill, edge):
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            if shape(x, y):
                inner = all(shape(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                row.append(fill if inner else edge)
            else:
                row.append(BACK)
        rows.append(row)
    return rows  # top row first


def bmp(rows):
    stride = (W * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "personal" / "img"
    out.mkdir(parents=True, exist_ok=True)
    (out / "add.bmp").write_bytes(bmp(picture(plus, (0, 168, 0), (0, 96, 0))))
    (out / "del.bmp").write_bytes(bmp(picture(minus, (216, 0, 0), (128, 0, 0))))


if __name__ == "__main__":
    main()
