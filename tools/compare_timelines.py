#!/usr/bin/env python3
"""Hides faces in every shared video fixture with obscurio-cli and prints, per stream,
where the original and the copy start and end as ffprobe sees them (edit lists
applied), their decoded frame counts, the picture-to-sound offset and each track's
empty edit, so a copy that moved or stretched its time line shows at a glance.

    tools/compare_timelines.py BUILD_DIR [WORK_DIR]

BUILD_DIR holds obscurio-cli; WORK_DIR (default /tmp/obscurio-timelines) receives
the copies. Files obscurio-cli refuses are listed with its message."""
import json
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.environ.get("OBSCURIO_SHARED_DIR", os.path.join(HERE, "..", "..", "shared"))
CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts"}


def boxes(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[start + 8:start + 16])[0]
            header = 16
        elif size == 0:
            size = end - start
        if size < header or start + size > end:
            return
        yield kind, start + header, start + size
        start += size


def empty_edits(path):
    """The empty edit leading each track, in seconds, keyed 'video' / 'audio'."""
    data = open(path, "rb").read()
    found, timescale = {}, 1000

    def walk(start, end, track):
        nonlocal timescale
        for kind, body, stop in boxes(data, start, end):
            if kind == b"mvhd":
                offset = body + (20 if data[body] == 1 else 12)
                timescale = struct.unpack(">I", data[offset:offset + 4])[0]
            elif kind == b"trak":
                info = {}
                walk(body, stop, info)
                handler = {b"vide": "video", b"soun": "audio"}.get(info.get("handler"))
                if handler and handler not in found:
                    found[handler] = info.get("lead", 0) / timescale
            elif kind == b"hdlr":
                track["handler"] = data[body + 8:body + 12]
            elif kind == b"elst":
                version = data[body]
                count = struct.unpack(">I", data[body + 4:body + 8])[0]
                at, lead = body + 8, 0
                for _ in range(count):
                    if version == 1:
                        duration, media = struct.unpack(">Qq", data[at:at + 16])
                        at += 20
                    else:
                        duration, media = struct.unpack(">Ii", data[at:at + 8])
                        at += 12
                    if media != -1:
                        break
                    lead += duration
                track["lead"] = lead
            elif kind in CONTAINERS:
                walk(body, stop, track)

    walk(0, len(data), {})
    return found


def probe(path):
    text = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,start_time,duration,nb_read_frames", "-of", "json", path],
        capture_output=True, text=True).stdout
    streams = {}
    for s in json.loads(text or "{}").get("streams", []):
        kind = s.get("codec_type")
        if kind in ("video", "audio") and kind not in streams:
            streams[kind] = s
    return streams


def describe(path):
    streams, leads = probe(path), empty_edits(path)
    row = {}
    for kind in ("video", "audio"):
        s = streams.get(kind)
        if not s:
            row[kind] = None
            continue
        row[kind] = (float(s.get("start_time", "nan")), float(s.get("duration", "nan")),
                     int(s.get("nb_read_frames", "0")), leads.get(kind, 0.0))
    if row["video"] and row["audio"]:
        row["offset"] = row["video"][0] - row["audio"][0]
    else:
        row["offset"] = None
    return row


def cells(stream):
    if stream is None:
        return ["-"] * 4
    start, duration, frames, lead = stream
    return [f"{start:.6f}", f"{duration:.6f}", str(frames), f"{lead:.3f}"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cli = os.path.join(os.path.abspath(sys.argv[1]), "obscurio-cli")
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/obscurio-timelines"
    os.makedirs(work, exist_ok=True)
    videos = os.path.join(SHARED, "testdata", "videos")
    head = ["file", "", "v start", "v duration", "v frames", "v empty edit",
            "a start", "a duration", "a frames", "a empty edit", "v - a"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    refused = []
    for name in sorted(os.listdir(videos)):
        if not name.endswith((".mp4", ".mov", ".m4v")):
            continue
        source = os.path.join(videos, name)
        copy = os.path.join(work, name + ".hidden.mp4")
        if os.path.exists(copy):
            os.remove(copy)
        run = subprocess.run([cli, "hide", source, "-o", copy], capture_output=True, text=True)
        if run.returncode != 0:
            refused.append((name, (run.stderr or run.stdout).strip().splitlines()[-1:] or [""]))
            continue
        for label, path in (("original", source), ("copy", copy)):
            row = describe(path)
            offset = "-" if row["offset"] is None else f"{row['offset']:.6f}"
            print("| " + " | ".join([name if label == "original" else "", label] + cells(row["video"]) +
                                    cells(row["audio"]) + [offset]) + " |")
    for name, message in refused:
        print(f"refused: {name}: {message[0]}")


if __name__ == "__main__":
    main()
