#!/usr/bin/env python3
"""Draws the program's icon: three animation frames fanned out over a dark tile,
the front one showing a bird in flight, designed on a 64 x 64 grid and drawn
anew at each size, so that small sizes stay sharp. Writes a 64 x 64 24-bit PNG
for the window on Linux and one ICO for the Windows resource files with every
size Windows asks for at 100 to 400 %: 16 to 64 pixels as 32-bit bitmaps, 256
as PNG. Standard library only."""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 64  # the grid the drawing is designed on
ICO_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
TILE = (38, 52, 74)
TILE_EDGE = (20, 28, 42)
FRAME_BACK = (170, 170, 170)
FRAME_MIDDLE = (205, 205, 205)
FRAME_FRONT = (240, 240, 236)
BORDER = (12, 16, 24)
BIRD = (186, 92, 38)
BIRD_DARK = (120, 56, 22)
STRIPES = [(192, 192, 192), (255, 255, 0), (0, 255, 0)]


class Canvas:
    """An image of size x size pixels on which the 64-grid drawing is scaled."""

    def __init__(self, size):
        self.size = size
        self.scale = size / SIZE
        self.pixels = [[TILE for _ in range(size)] for _ in range(size)]

    def at(self, value):
        return int(round(value * self.scale))

    def line(self):
        # A border one grid pixel wide, at least one real pixel.
        return max(1, self.at(1))

    def rect(self, left, top, right, bottom, colour):
        self.fill(self.at(left), self.at(top), self.at(right), self.at(bottom), colour)

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, self.size)):
            for x in range(max(left, 0), min(right, self.size)):
                self.pixels[y][x] = colour

    def framed(self, left, top, right, bottom, fill):
        l, t, r, b = self.at(left), self.at(top), self.at(right), self.at(bottom)
        w = self.line()
        self.fill(l, t, r, b, BORDER)
        self.fill(l + w, t + w, r - w, b - w, fill)

    def triangle(self, a, b, c, colour):
        a, b, c = [(x * self.scale, y * self.scale) for x, y in (a, b, c)]
        for y in range(self.size):
            for x in range(self.size):
                if inside_triangle(x, y, a, b, c):
                    self.pixels[y][x] = colour


def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    point = (px + 0.5, py + 0.5)
    d1, d2, d3 = side(point, a, b), side(point, b, c), side(point, c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def draw(size=SIZE):
    image = Canvas(size)
    # A darker rim round the tile.
    w = image.line()
    for y in range(size):
        for x in range(size):
            if x < w or y < w or x >= size - w or y >= size - w:
                image.pixels[y][x] = TILE_EDGE
    # Three frames, back to front.
    image.framed(22, 5, 58, 37, FRAME_BACK)
    image.framed(14, 12, 50, 44, FRAME_MIDDLE)
    image.framed(6, 19, 42, 51, FRAME_FRONT)
    # A kestrel with spread wings on the front frame.
    image.triangle((9, 27), (24, 34), (20, 38), BIRD)
    image.triangle((39, 27), (24, 34), (28, 38), BIRD)
    image.triangle((20, 33), (28, 33), (24, 46), BIRD_DARK)
    image.rect(22, 30, 26, 35, BIRD_DARK)
    # The slot colours as a strip under the frames.
    for i, colour in enumerate(STRIPES):
        image.rect(6 + 13 * i, 55, 17 + 13 * i, 59, colour)
    return image.pixels


def png(image):
    size = len(image)
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8 bits, truecolour
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(image):
    # A BMP without file header: height doubled for the AND mask, rows bottom
    # up, BGRA with every pixel opaque.
    size = len(image)
    pixels = b"".join(bytes(c for pixel in row for c in (*reversed(pixel), 255)) for row in reversed(image))
    mask = bytes((size + 31) // 32 * 4 * size)  # rows padded to 32 bits; every pixel opaque
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + pixels + mask


def ico(images):
    # The directory, one entry per image (a size of 256 is written as 0), then
    # the images in the same order.
    bodies = [png(image) if len(image) >= 256 else bitmap(image) for image in images]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for image, body in zip(images, bodies):
        size = len(image) % 256
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    return directory + b"".join(bodies)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "ui" / "resources"
    (folder / "icon.png").write_bytes(png(draw()))
    (folder / "icon.ico").write_bytes(ico([draw(size) for size in ICO_SIZES]))


if __name__ == "__main__":
    main()
