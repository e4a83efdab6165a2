#!/usr/bin/env python3
"""Draws the driver's three bitmaps, 142 x 43 pixels at 4 bits per pixel.

ORACLES is the normal picture, ORACLEU the same in greys (not selected), ORACLEX inverted
(highlighted). A database drum on the left and the word ORACLE in a 5 x 7 pixel font drawn
twice its size. Run it from anywhere; it writes the .bmp files next to itself. Only the
standard library is needed.
"""
import os
import struct

WIDTH, HEIGHT = 142, 43

# The 16 colours of the standard VGA palette, as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, DARK_RED, GREY, DARK_GREY, RED, WHITE, LIGHT_GREY = 0, 1, 7, 8, 9, 15, 7

GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}


def draw(body, edge, text, background):
    pixels = [[background] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = colour

    # The drum: an ellipse on top, straight sides, two bands and a rounded bottom.
    left, right, top, bottom = 6, 36, 6, 36
    cx, rx, ry = (left + right) / 2.0, (right - left) / 2.0, 4.0
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            dx = (x - cx) / rx
            upper = top + ry - ry * (1 - dx * dx) ** 0.5
            lower = bottom - ry + ry * (1 - dx * dx) ** 0.5
            if upper <= y <= lower:
                put(x, y, body)
    for x in range(left, right + 1):
        dx = (x - cx) / rx
        half = ry * (1 - dx * dx) ** 0.5
        for centre in (top + ry, top + ry + 10, top + ry + 20, bottom - ry):
            if centre == top + ry:
                put(x, int(round(centre - half)), edge)
            put(x, int(round(centre + half)), edge)
    for y in range(int(top + ry), int(bottom - ry) + 1):
        put(left, y, edge)
        put(right, y, edge)

    # The word, each font pixel drawn as 2 x 2.
    x0, y0 = 46, 15
    for index, letter in enumerate("ORACLE"):
        for row, bits in enumerate(GLYPHS[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for sy in range(2):
                        for sx in range(2):
                            put(x0 + index * 15 + col * 2 + sx, y0 + row * 2 + sy, text)
    return pixels


def write_bmp(path, pixels):
    row_bytes = ((WIDTH * 4 + 31) // 32) * 4
    image = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom row first
        row = bytearray(row_bytes)
        for x in range(WIDTH):
            if x % 2 == 0:
                row[x // 2] |= pixels[y][x] << 4
            else:
                row[x // 2] |= pixels[y][x]
        image += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (b, g, r) in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(image), 2835, 2835, 16, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + palette + image)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "oracles.bmp": draw(RED, DARK_RED, RED, WHITE),
        "oracleu.bmp": draw(LIGHT_GREY, DARK_GREY, DARK_GREY, WHITE),
        "oraclex.bmp": draw(WHITE, GREY, WHITE, DARK_RED),
    }
    for name, pixels in pictures.items():
        write_bmp(os.path.join(here, name), pixels)


if __name__ == "__main__":
    main()
