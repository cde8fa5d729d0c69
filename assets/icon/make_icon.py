#!/usr/bin/env python3
"""Draws the program's icon: 32x32 in 2 colours, 32x32 and 16x16 in 16 colours.

The picture is the logistic parabola with a cobweb of its iteration. Run it
from this folder to rewrite corvane.ico; the output is deterministic.
"""
import struct

# The 16-colour palette (the classic VGA one), as (red, green, blue).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, YELLOW, WHITE, CYAN, BLACK = 4, 11, 15, 14, 0


def draw(size, background, curve, web, frame):
    grid = [[background] * size for _ in range(size)]

    def plot(x, y, colour):
        px, py = int(round(x * (size - 1))), int(round((1 - y) * (size - 1)))
        if 0 <= px < size and 0 <= py < size:
            grid[py][px] = colour

    steps = size * 8
    for i in range(steps + 1):
        x = i / steps
        plot(x, x, frame)                 # the diagonal
        plot(x, 4 * x * (1 - x) * 0.95, curve)
    x = 0.15
    for _ in range(6):                    # the cobweb
        y = 4 * x * (1 - x) * 0.95
        for i in range(steps + 1):
            t = i / steps
            plot(x, x + (y - x) * t, web)
            plot(x + (y - x) * t, y, web)
        x = y
    return grid


def bmp_entry(grid, bits):
    size = len(grid)
    palette = VGA if bits == 4 else [(0, 0, 0), (255, 255, 255)]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 1 << bits, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    row_bytes = ((size * bits + 31) // 32) * 4
    xor = b''
    for row in reversed(grid):
        data = bytearray(row_bytes)
        for x, v in enumerate(row):
            if bits == 4:
                data[x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
            else:
                if v:
                    data[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(data)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)      # fully opaque
    return header + pal + xor + and_mask


def main():
    images = [
        (32, 1, draw(32, 0, 1, 1, 1)),
        (32, 4, draw(32, NAVY, YELLOW, WHITE, CYAN)),
        (16, 4, draw(16, NAVY, YELLOW, WHITE, CYAN)),
    ]
    blobs = [bmp_entry(grid, bits) for _, bits, grid in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits, _), blob in zip(images, blobs):
        colours = 1 << bits
        out += struct.pack('<BBBBHHII', size, size, colours if colours < 256 else 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    out += b''.join(blobs)
    with open('corvane.ico', 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
