#!/usr/bin/env python3
"""Draws the program's 64 x 64 icon: three animation frames fanned out over a
dark tile, the front one showing a bird in flight. Writes a 24-bit PNG for the
window and a 24-bit ICO for the Windows resource file. Standard library only."""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 64
TILE = (38, 52, 74)
TILE_EDGE = (20, 28, 42)
FRAME_BACK = (170, 170, 170)
FRAME_MIDDLE = (205, 205, 205)
FRAME_FRONT = (240, 240, 236)
BORDER = (12, 16, 24)
BIRD = (186, 92, 38)
BIRD_DARK = (120, 56, 22)
STRIPES = [(192, 192, 192), (255, 255, 0), (0, 255, 0)]


def blank():
    return [[TILE for _ in range(SIZE)] for _ in range(SIZE)]


def rect(image, left, top, right, bottom, colour):
    for y in range(max(top, 0), min(bottom, SIZE)):
        for x in range(max(left, 0), min(right, SIZE)):
            image[y][x] = colour


def framed(image, left, top, right, bottom, fill):
    rect(image, left, top, right, bottom, BORDER)
    rect(image, left + 1, top + 1, right - 1, bottom - 1, fill)


def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    point = (px + 0.5, py + 0.5)
    d1, d2, d3 = side(point, a, b), side(point, b, c), side(point, c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def triangle(image, a, b, c, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if inside_triangle(x, y, a, b, c):
                image[y][x] = colour


def draw():
    image = blank()
    # A darker rim round the tile.
    for y in range(SIZE):
        for x in range(SIZE):
            if x in (0, SIZE - 1) or y in (0, SIZE - 1):
                image[y][x] = TILE_EDGE
    # Three frames, back to front.
    framed(image, 22, 5, 58, 37, FRAME_BACK)
    framed(image, 14, 12, 50, 44, FRAME_MIDDLE)
    framed(image, 6, 19, 42, 51, FRAME_FRONT)
    # A kestrel with spread wings on the front frame.
    triangle(image, (9, 27), (24, 34), (20, 38), BIRD)
    triangle(image, (39, 27), (24, 34), (28, 38), BIRD)
    triangle(image, (20, 33), (28, 33), (24, 46), BIRD_DARK)
    rect(image, 22, 30, 26, 35, BIRD_DARK)
    # The slot colours as a strip under the frames.
    for i, colour in enumerate(STRIPES):
        rect(image, 6 + 13 * i, 55, 17 + 13 * i, 59, colour)
    return image


def png(image):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8 bits, truecolour
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(image):
    # A BMP without file header: height doubled for the AND mask, rows bottom up, BGR.
    pixels = b"".join(bytes(c for pixel in row for c in reversed(pixel)) for row in reversed(image))
    mask = bytes(SIZE // 8 * SIZE)  # every pixel opaque
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    body = info + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)  # reserved, type icon, one image
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(body), 6 + 16)
    return directory + entry + body


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "ui" / "resources"
    image = draw()
    (folder / "icon.png").write_bytes(png(image))
    (folder / "icon.ico").write_bytes(ico(image))


if __name__ == "__main__":
    main()
