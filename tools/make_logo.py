#!/usr/bin/env python3
"""Draws the program's logo and writes it as a PNG (standard library only).

A blue rounded square holds a head and shoulders; the right half of the head is
broken into soft blocks, the way the program hides a face. Every pixel is the
average of 8 x 8 samples, so edges are smooth at the sizes the screens draw
it (32, 52 and 64 points, up to 128 pixels at scale 2). The same drawing at
other sizes gives the desktop icons, each sampled as finely as the 128 one.

    python3 tools/make_logo.py assets/logo.png
    python3 tools/make_logo.py packaging/icons/48.png 48
"""
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 6

TOP = (64, 128, 245)      # gradient of the square, top to bottom
BOTTOM = (31, 82, 196)
WHITE = (255, 255, 255)
BLOCK_TINTS = [(236, 243, 255), (190, 212, 253), (214, 228, 255), (166, 196, 250)]

HEAD = (64.0, 53.0, 27.0)   # centre x, centre y, radius
CELL = 9.0                  # block size of the hidden half
GAP = 1.5                   # space between blocks


def in_rounded_square(x, y, r=30.0):
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shoulders(x, y):
    # The top of an ellipse under the head.
    return ((x - 64.0) / 42.0) ** 2 + ((y - 123.0) / 36.0) ** 2 <= 1.0 and y <= 118.0 + 10


def head_smooth(x, y):
    hx, hy, hr = HEAD
    return x <= hx and (x - hx) ** 2 + (y - hy) ** 2 <= hr * hr


def block_coverage(bx0, by0, n=6):
    hx, hy, hr = HEAD
    inside = 0
    for j in range(n):
        for i in range(n):
            x = bx0 + (i + 0.5) * CELL / n
            y = by0 + (j + 0.5) * CELL / n
            inside += (x - hx) ** 2 + (y - hy) ** 2 <= hr * hr
    return inside / (n * n)


def head_block(x, y):
    """The tint of the block under (x, y) on the hidden half, or None."""
    hx, hy, hr = HEAD
    x -= GAP  # keep a gap between the smooth half and the blocks
    if x <= hx:
        return None
    col = int((x - hx) // CELL)
    row = int((y - (hy - hr)) // CELL)
    if row < 0:
        return None
    bx0 = hx + col * CELL
    by0 = hy - hr + row * CELL
    # Inside a block, not in the gap around it.
    if x - bx0 > CELL - GAP or y - by0 > CELL - GAP:
        return None
    # A block is drawn when most of its cell lies inside the head, so the
    # blocks keep the head's round outline.
    if block_coverage(bx0, by0) < 0.45:
        return None
    return BLOCK_TINTS[(col * 3 + row) % len(BLOCK_TINTS)]


def sample(x, y):
    """RGBA of one sample point."""
    if not in_rounded_square(x, y):
        return (0, 0, 0, 0)
    t = y / SIZE
    base = tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))
    if head_smooth(x, y):
        return WHITE + (255,)
    tint = head_block(x, y)
    if tint:
        return tint + (255,)
    if shoulders(x, y):
        return WHITE + (255,)
    return base + (255,)


def render(size):
    """size x size pixels; the drawing's units stay those of the 128 logo."""
    rows = []
    unit = SIZE / size
    samples = max(2, round(SAMPLES * unit))
    step = 1.0 / samples
    for py in range(size):
        row = bytearray([0])  # PNG filter type 0
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    cr, cg, cb, ca = sample((px + (sx + 0.5) * step) * unit, (py + (sy + 0.5) * step) * unit)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    size = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(render(size), 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
