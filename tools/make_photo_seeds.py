#!/usr/bin/env python3
"""Writes the small seed inputs of the photo fuzz targets into fuzz/seeds/.

Each seed is built here byte by byte (no photo fixture is copied): PNG chunk
runs with empty IDAT chunks, JPEG marker runs with frame headers, and JPEG
EXIF segments in both byte orders. The whole-file seeds of photo_decode start
from a 16 x 16 picture made here, encoded by Debian's tools (ImageMagick's
convert, heif-enc, cwebp, webpmux) and tools/make_heif.py. Run from anywhere;
it rewrites the seeds.
"""
import os
import subprocess
import tempfile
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


def png_rgb(width, height, rows):
    """An 8-bit RGB PNG of filtered rows (each led by its filter type)."""
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    return PNG_SIGNATURE + ihdr + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND")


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


def whole_files():
    """Small files of every kind the photo decoders take, each with what its kind carries."""
    tools = os.path.dirname(os.path.abspath(__file__))
    rows = b"".join(b"\x00" + b"".join(bytes((x * 16, y * 16, (x + y) * 8)) for x in range(16)) for y in range(16))
    picture = png_rgb(16, 16, rows)
    icc = open("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "rb").read()
    tiff = exif(6, False)[10:]
    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        def path(name):
            return os.path.join(work, name)

        def run(*command):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        open(path("p.png"), "wb").write(picture)
        run("heif-enc", "-q", "50", "-o", path("tiny.heic"), path("p.png"))
        run("heif-enc", "-q", "50", "-A", "-o", path("tiny.avif"), path("p.png"))
        run(os.path.join(tools, "make_heif.py"), path("grid.heic"), "--grid", "2x2", "30x30",
            path("tiny.heic"), path("tiny.heic"), path("tiny.heic"), path("tiny.heic"),
            "--rotate", "1", "--mirror", "0", "--nclx", "12,13,6", "--depth", path("tiny.heic"))
        run("cwebp", "-quiet", "-q", "50", path("p.png"), "-o", path("lossy.webp"))
        open(path("exif.bin"), "wb").write(tiff)
        open(path("p.icc"), "wb").write(icc)
        run("cwebp", "-quiet", "-lossless", path("p.png"), "-o", path("lossless.webp"))
        run("webpmux", "-set", "exif", path("exif.bin"), path("lossless.webp"), "-o", path("exif.webp"))
        run("webpmux", "-set", "icc", path("p.icc"), path("exif.webp"), "-o", path("exif-icc.webp"))
        run("convert", path("p.png"), "-quality", "90", path("p.jpg"))
        for name in ("tiny.heic", "tiny.avif", "grid.heic", "lossy.webp", "exif-icc.webp"):
            seeds[name] = open(path(name), "rb").read()
        jpeg = open(path("p.jpg"), "rb").read()
    # The profile as two APP2 segments, and the coded data cut short before the end marker.
    half = len(icc) // 2
    segments = b"".join(struct.pack(">BBH", 0xFF, 0xE2, 2 + 14 + len(part)) + b"ICC_PROFILE\x00" + bytes((n, 2)) + part
                        for n, part in ((1, icc[:half]), (2, icc[half:])))
    seeds["icc-segments.jpg"] = jpeg[:2] + segments + jpeg[2:]
    seeds["ends-early.jpg"] = jpeg[:len(jpeg) - 40] + b"\xff\xd9"
    scan = jpeg.index(b"\xff\xda")  # a scan naming Huffman tables 2 and 3, which the file never defines
    seeds["no-tables.jpg"] = jpeg[:scan + 6] + b"\x23" + jpeg[scan + 7:]
    # A table of 510 codes of lengths 15 and 16: they fit their lengths, but a table holds 256.
    overfull = bytes((0xFF, 0xC4, 529 >> 8, 529 & 0xFF, 0x03)) + bytes(14) + bytes((255, 255)) + bytes(510)
    seeds["overfull-table.jpg"] = jpeg[:2] + overfull + jpeg[2:]
    seeds["exif-icc.png"] = (picture[:33] + chunk(b"iCCP", b"AdobeRGB\x00\x00" + zlib.compress(icc)) +
                             chunk(b"eXIf", tiff) + picture[33:])
    return seeds


SEEDS["photo_decode"] = whole_files()

for target, files in SEEDS.items():
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
