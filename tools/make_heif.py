#!/usr/bin/env python3
"""Builds HEIF photos that heif-enc cannot make, for the photo tests.

Takes single pictures encoded by heif-enc (which wraps a picture of odd or
small size in a grid of one tile, cropped; that tile is taken) and writes a new
HEIF file around their coded data: a grid of tiles, a rotation (irot) and a mirror (imir), a colour
description by code points (an nclx colr box, which heif-enc 1.15 does not
write for HEVC), a depth map and a thumbnail beside the primary picture.

    make_heif.py OUT --image IN [--rotate QUARTERS] [--mirror AXIS]
                 [--nclx PRIMARIES,TRANSFER,MATRIX] [--depth IN] [--thumbnail IN]
    make_heif.py OUT --grid COLUMNSxROWS WIDTHxHEIGHT TILE... [the same options]

--rotate turns the picture anticlockwise by quarter turns; --mirror 0
exchanges its top and bottom, 1 its left and right (the "mode" of the amended
HEIF standard, as libheif and phones read it), after the rotation. Tiles are given row by row; the grid is cropped to
WIDTH x HEIGHT at its right and bottom.
"""
import argparse
import struct
import sys


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def children(data, start=0, end=None):
    """(type, payload start, payload end) of each box in data[start:end]."""
    end = len(data) if end is None else end
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind, at + header, at + size
        at += size


def find(data, kind, start=0, end=None):
    for k, s, e in children(data, start, end):
        if k == kind:
            return s, e
    sys.exit("no %s box" % kind.decode())


class Picture:
    """The primary HEVC picture of a file heif-enc wrote: type, properties and
    data of its coded picture, and the size it is shown at (a one-tile grid's crop)."""

    def __init__(self, path):
        data = open(path, "rb").read()
        ms, me = find(data, b"meta")
        ms += 4  # version and flags
        ps, _ = find(data, b"pitm", ms, me)
        item = struct.unpack(">H", data[ps + 4:ps + 6])[0]
        self.shown = None
        if self._item_type(data, ms, me, item) == b"grid":
            grid = self._properties(data, ms, me, item)
            self.shown = next(struct.unpack(">II", p[12:20]) for p in grid if p[4:8] == b"ispe")
            item = self._only_tile(data, ms, me, item)
        self.type = self._item_type(data, ms, me, item)
        if self.type != b"hvc1":
            sys.exit("%s: the primary picture is a %s" % (path, self.type.decode()))
        self.properties = self._properties(data, ms, me, item)
        self.data = self._item_data(data, ms, me, item)
        self.coded = next(struct.unpack(">II", p[12:20]) for p in self.properties if p[4:8] == b"ispe")
        self.shown = self.shown or self.coded

    @staticmethod
    def _only_tile(data, ms, me, grid):
        s, e = find(data, b"iref", ms, me)
        for kind, bs, be in children(data, s + 4, e):
            source, count = struct.unpack(">HH", data[bs:bs + 4])
            if kind == b"dimg" and source == grid and count == 1:
                return struct.unpack(">H", data[bs + 4:bs + 6])[0]
        sys.exit("the grid is not one tile")

    @staticmethod
    def _item_type(data, ms, me, item):
        s, e = find(data, b"iinf", ms, me)
        count_size = 2 if data[s] == 0 else 4
        for kind, bs, be in children(data, s + 4 + count_size, e):
            version = data[bs]
            if kind == b"infe" and version >= 2:
                fmt = ">H" if version == 2 else ">I"
                n = struct.calcsize(fmt)
                if struct.unpack(fmt, data[bs + 4:bs + 4 + n])[0] == item:
                    return data[bs + 4 + n + 2:bs + 4 + n + 6]
        sys.exit("item %d has no infe" % item)

    @staticmethod
    def _properties(data, ms, me, item):
        ps, pe = find(data, b"iprp", ms, me)
        cs, ce = find(data, b"ipco", ps, pe)
        boxes = [data[s - 8:e] for _, s, e in children(data, cs, ce)]
        ams, _ = find(data, b"ipma", ps, pe)
        version, flags = data[ams], data[ams + 3] & 1
        count = struct.unpack(">I", data[ams + 4:ams + 8])[0]
        at = ams + 8
        for _ in range(count):
            if version < 1:
                item_id = struct.unpack(">H", data[at:at + 2])[0]
                at += 2
            else:
                item_id = struct.unpack(">I", data[at:at + 4])[0]
                at += 4
            n = data[at]
            at += 1
            found = []
            for _ in range(n):
                if flags:
                    value = struct.unpack(">H", data[at:at + 2])[0]
                    at += 2
                    index = value & 0x7FFF
                else:
                    value = data[at]
                    at += 1
                    index = value & 0x7F
                found.append(boxes[index - 1])
            if item_id == item:
                return [b for b in found if b[4:8] in (b"hvcC", b"av1C", b"ispe", b"pixi", b"colr")]
        sys.exit("item %d has no properties" % item)

    @staticmethod
    def _item_data(data, ms, me, item):
        s, _ = find(data, b"iloc", ms, me)
        version = data[s]
        sizes = struct.unpack(">H", data[s + 4:s + 6])[0]
        offset_size, length_size, base_size = sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15
        index_size = sizes & 15 if version >= 1 else 0
        at = s + 6
        count_fmt = ">H" if version < 2 else ">I"
        count = struct.unpack(count_fmt, data[at:at + struct.calcsize(count_fmt)])[0]
        at += struct.calcsize(count_fmt)

        def read(n):
            nonlocal at
            value = int.from_bytes(data[at:at + n], "big") if n else 0
            at += n
            return value

        for _ in range(count):
            item_id = read(2 if version < 2 else 4)
            method = read(2) & 15 if version >= 1 else 0
            read(2)
            base = read(base_size)
            pieces = b""
            for _ in range(read(2)):
                read(index_size)
                offset, length = read(offset_size), read(length_size)
                pieces += data[base + offset:base + offset + length]
            if item_id == item:
                if method != 0:
                    sys.exit("item %d is not in the file's data" % item)
                return pieces
        sys.exit("item %d has no location" % item)


def ispe(width, height):
    return full_box(b"ispe", 0, 0, struct.pack(">II", width, height))


def write(out, items, primary):
    """items: dicts of id, type, hidden, properties [(box, essential)], data, idat, refs {type: [ids]}."""
    properties = []
    for item in items:
        for prop, _ in item["properties"]:
            if prop not in properties:
                properties.append(prop)
    ipco = box(b"ipco", b"".join(properties))
    entries = b""
    for item in items:
        entries += struct.pack(">HB", item["id"], len(item["properties"]))
        for prop, essential in item["properties"]:
            entries += struct.pack(">B", (0x80 if essential else 0) | (properties.index(prop) + 1))
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", len(items)) + entries)
    infes = b"".join(full_box(b"infe", 2, 1 if item["hidden"] else 0,
                              struct.pack(">HH", item["id"], 0) + item["type"] + b"\0") for item in items)
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", len(items)) + infes)
    references = b""
    for item in items:
        for kind, targets in item.get("refs", {}).items():
            references += box(kind, struct.pack(">HH", item["id"], len(targets)) +
                              b"".join(struct.pack(">H", t) for t in targets))
    iref = full_box(b"iref", 0, 0, references) if references else b""
    idat_bytes = b"".join(item.get("idat", b"") for item in items)

    def iloc(mdat_start):
        body = struct.pack(">HH", 0x4440, len(items))
        file_at, idat_at = mdat_start, 0
        for item in items:
            if "idat" in item:
                body += struct.pack(">HHHIHII", item["id"], 1, 0, 0, 1, idat_at, len(item["idat"]))
                idat_at += len(item["idat"])
            else:
                body += struct.pack(">HHHIHII", item["id"], 0, 0, 0, 1, file_at, len(item["data"]))
                file_at += len(item["data"])
        return full_box(b"iloc", 1, 0, body)

    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heicmiaf")

    def meta(mdat_start):
        hdlr = full_box(b"hdlr", 0, 0, struct.pack(">I", 0) + b"pict" + b"\0" * 12 + b"\0")
        pitm = full_box(b"pitm", 0, 0, struct.pack(">H", primary))
        idat = box(b"idat", idat_bytes) if idat_bytes else b""
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc(mdat_start) + iinf + iref + box(b"iprp", ipco + ipma) + idat)

    mdat_start = len(ftyp) + len(meta(0)) + 8
    coded = b"".join(item["data"] for item in items if "idat" not in item)
    open(out, "wb").write(ftyp + meta(mdat_start) + box(b"mdat", coded))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--image")
    parser.add_argument("--grid", nargs="+", metavar="ARG")
    parser.add_argument("--rotate", type=int, default=0)
    parser.add_argument("--mirror", type=int, choices=(0, 1))
    parser.add_argument("--nclx")
    parser.add_argument("--depth")
    parser.add_argument("--thumbnail")
    a = parser.parse_args()

    items = []
    transforms = []
    if a.rotate % 4:
        transforms.append((box(b"irot", bytes([a.rotate % 4])), True))
    if a.mirror is not None:
        transforms.append((box(b"imir", bytes([a.mirror])), True))
    colour = []
    if a.nclx:
        p, t, m = (int(v) for v in a.nclx.split(","))
        colour = [(box(b"colr", b"nclx" + struct.pack(">HHHB", p, t, m, 0x80)), False)]

    if a.image and Picture(a.image).shown == Picture(a.image).coded:
        picture = Picture(a.image)
        items.append({"id": 1, "type": picture.type, "hidden": False, "data": picture.data,
                      "properties": [(p, p[4:8] != b"ispe" and p[4:8] != b"colr") for p in picture.properties
                                     if not (colour and p[4:8] == b"colr")] + colour + transforms})
    elif a.image:  # shown cropped: a grid of this one tile
        a.grid = ["1x1", "%dx%d" % Picture(a.image).shown, a.image]
    if a.grid:
        columns, rows = (int(v) for v in a.grid[0].split("x"))
        width, height = (int(v) for v in a.grid[1].split("x"))
        tiles = [Picture(path) for path in a.grid[2:]]
        if len(tiles) != columns * rows:
            sys.exit("%d tiles for a %dx%d grid" % (len(tiles), columns, rows))
        grid = struct.pack(">BBBBII", 0, 1, rows - 1, columns - 1, width, height)
        items.append({"id": 1, "type": b"grid", "hidden": False, "idat": grid,
                      "refs": {b"dimg": list(range(2, 2 + len(tiles)))},
                      "properties": [(ispe(width, height), False)] + colour + transforms})
        for n, tile in enumerate(tiles):
            items.append({"id": 2 + n, "type": tile.type, "hidden": True, "data": tile.data,
                          "properties": [(p, p[4:8] != b"ispe") for p in tile.properties if p[4:8] != b"colr"]})
    if a.depth:
        depth = Picture(a.depth)
        aux = full_box(b"auxC", 0, 0, b"urn:mpeg:hevc:2015:auxid:2\0")
        items.append({"id": len(items) + 1, "type": depth.type, "hidden": True, "data": depth.data,
                      "refs": {b"auxl": [1]},
                      "properties": [(p, p[4:8] != b"ispe") for p in depth.properties if p[4:8] != b"colr"] + [(aux, True)]})
    if a.thumbnail:
        thumbnail = Picture(a.thumbnail)
        items.append({"id": len(items) + 1, "type": thumbnail.type, "hidden": False, "data": thumbnail.data,
                      "refs": {b"thmb": [1]},
                      "properties": [(p, p[4:8] != b"ispe") for p in thumbnail.properties]})
    write(a.out, items, 1)


if __name__ == "__main__":
    main()
