#!/usr/bin/env python3
"""Writes the small seed inputs of the photo fuzz targets into fuzz/seeds/.

Each seed is built here byte by byte (no photo fixture is copied): PNG chunk
runs with empty IDAT chunks, JPEG marker runs with frame headers, and JPEG
EXIF segments in both byte orders. Run from anywhere; it rewrites the seeds.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "seeds")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data=b""):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, parts):
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    return PNG_SIGNATURE + ihdr + b"".join(parts) + chunk(b"IEND")


def tiny_png(empty_idats):
    # Two rows of two RGBA pixels, each row led by filter type 0.
    data = zlib.compress(b"\x00" + b"\x10\x20\x30\xff" * 2 + b"\x00" + b"\x40\x50\x60\xff" * 2)
    half = len(data) // 2
    parts = [chunk(b"IDAT", data[:half]), chunk(b"IDAT", data[half:])]
    if empty_idats:
        parts = [chunk(b"IDAT")] + parts[:1] + [chunk(b"IDAT"), chunk(b"IDAT")] + parts[1:]
    return png(2, 2, parts)


def jpeg_frame(width, height, components=3, marker=0xC0, prefix=b""):
    sof = struct.pack(">BBHBHHB", 0xFF, marker, 8 + 3 * components, 8, height, width, components)
    sof += b"".join(bytes([c, 0x11, 0]) for c in range(1, components + 1))
    return b"\xff\xd8" + prefix + sof + b"\xff\xd9"


def exif(orientation, big_endian, value_type=3):
    e = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 2)
    tiff += struct.pack(e + "HHI4s", 0x010F, 2, 4, b"Cam\x00")
    value = struct.pack(e + "I", orientation) if value_type == 4 else struct.pack(e + "HH", orientation, 0)
    tiff += struct.pack(e + "HHI", 0x0112, value_type, 1) + value + struct.pack(e + "I", 0)
    return struct.pack(">BBH", 0xFF, 0xE1, len(tiff) + 8) + b"Exif\x00\x00" + tiff


APP0 = b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"

SEEDS = {
    "png_cleanup": {
        "plain.png": tiny_png(False),
        "empty-idats.png": tiny_png(True),
        "lying-length.png": png(2, 2, [struct.pack(">I", 0x1000) + b"IDAT\x01\x02", chunk(b"IDAT")]),
    },
    "jpeg_header": {
        "small-frame.jpg": jpeg_frame(640, 480),
        "huge-frame.jpg": jpeg_frame(65535, 65535),
        "progressive-after-app0.jpg": jpeg_frame(30000, 20000, 3, 0xC2, APP0 + b"\xff\xff"),
        "scan-first.jpg": b"\xff\xd8\xff\xda\x00\x08" + b"\x00" * 12,
        "huge-ihdr.png": png(100000, 100000, []),
    },
    "exif_orientation": {
        "ii-6.jpg": b"\xff\xd8" + APP0 + exif(6, False) + b"\xff\xd9",
        "mm-8-long.jpg": b"\xff\xd8" + exif(8, True, 4) + b"\xff\xda\x00\x02",
        "fill-then-3.jpg": b"\xff\xd8\xff\xff" + exif(3, True) + b"\xff\xd9",
    },
}

for target, files in SEEDS.items():
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
