#!/usr/bin/env bash
# Times obscurio-cli end to end, next to ffmpeg doing the same decode (for the scan)
# and the same decode + encode (for hide: the copy's encoder, preset, bit rate and
# threads), on two clips made from a shared one:
#   - 60 s of 1080p at 30 fps, H.264 (what the scan was first made fast on);
#   - 20 s of 4K at 60 fps, HEVC Main 10, BT.2020 HLG, about 40 Mbit/s (a phone's
#     default recording), whose copy is HDR through libx265.
# For each clip it prints wall time, CPU time and peak memory of each run, frames
# decoded and searched, decode and detection CPU, the scan against real time and
# against its ideal, the save against ffmpeg, and every ratio next to its goal; for
# the 1080p clip also the scan without the search for faces lying on their side.
#
# The ffmpeg reference encodes the original pictures, the save the hidden ones, and
# x264's work depends on the pictures: for an 8-bit copy the script also writes both
# sets of pictures raw (bench_hidden_frames, from BUILD_DIR; two frame-sized files
# a frame in $WORK, removed after), times the ffmpeg tool's x264 on each, twice, part
# by part, and compares the save with the reference plus what x264 spends more on the
# copy's pictures: the save's own cost against the tool's for the same encode.
#
#   bash tools/measure_end_to_end.sh [BUILD_DIR] [--1080p-only | --4k-only]
#
# BUILD_DIR holds obscurio-cli (default build/release). Generated clips and copies go
# to $WORK (default /tmp/obscurio-measure), never into the shared folder. Making the
# 4K clip takes a few minutes once. LIMIT=N measures only each clip's first N seconds
# (a stream copy), for a busy machine. REFERENCE=OTHER_BUILD_DIR also scans the 1080p
# clip with that build and compares its face tracks with those of the upright-only
# scan (count, first and last times, boxes within a pixel). X265_PRESET names the
# preset of the HDR copy's ffmpeg reference (default: the writer's, veryfast).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
clips="1080p 4k"
for arg in "$@"; do
  case $arg in
    --1080p-only) clips=1080p ;;
    --4k-only) clips=4k ;;
    *) build=$arg ;;
  esac
done
shared=${OBSCURIO_SHARED_DIR:-$here/../shared}
work=${WORK:-/tmp/obscurio-measure}
cli=$build/obscurio-cli
x265_preset=${X265_PRESET:-veryfast}
mkdir -p "$work"
[[ -x "$cli" ]] || { echo "no $cli: build the obscurio-cli target first" >&2; exit 2; }

# The recipe of the shared videos README.
mk() { # name width height seconds loops bitrate maxrate bufsize
  [[ -s "$work/$1" ]] && return
  echo "making $1 ..." >&2
  ffmpeg -hide_banner -loglevel error -y -stream_loop "$5" -i "$shared/testdata/videos/hamilton.mp4" -t "$4" \
    -vf "scale=$2:$3:flags=lanczos,fps=30" -c:v libx264 -preset medium -profile:v high -pix_fmt yuv420p \
    -b:v "$6" -maxrate "$7" -bufsize "$8" -g 60 -c:a aac -b:a 128k -ar 44100 -ac 2 -movflags +faststart \
    "$work/$1.tmp.mp4"
  mv "$work/$1.tmp.mp4" "$work/$1"
}

# A phone's 4K60 HDR recording: the shared clip's pictures as BT.2020 HLG in 10 bits
# (zscale maps BT.709 SDR into HLG, so the picture looks as the original), HEVC Main 10
# tagged hvc1. x265's superfast preset only to make the clip in minutes.
mk_hlg() { # name seconds
  [[ -s "$work/$1" ]] && return
  echo "making $1 (a few minutes) ..." >&2
  ffmpeg -hide_banner -loglevel error -y -stream_loop 2 -i "$shared/testdata/videos/hamilton.mp4" -t "$2" \
    -vf "scale=3840:2160:flags=lanczos,fps=60,zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t=arib-std-b67:m=bt2020nc:r=tv,format=yuv420p10le" \
    -c:v libx265 -preset superfast -b:v 40M -maxrate 48M -bufsize 80M -tag:v hvc1 \
    -x265-params "log-level=error:keyint=60:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc" \
    -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -color_range tv \
    -c:a aac -b:a 128k -ar 48000 -ac 2 -movflags +faststart "$work/$1.tmp.mp4"
  mv "$work/$1.tmp.mp4" "$work/$1"
}

limited() { # clip -> the clip, or its first $LIMIT seconds
  local clip=$1
  if [[ -n "${LIMIT:-}" ]]; then
    local cut=${clip%.mp4}-${LIMIT}s.mp4
    [[ -s "$cut" ]] || ffmpeg -hide_banner -loglevel error -y -i "$clip" -t "$LIMIT" -c copy "$cut"
    clip=$cut
  fi
  echo "$clip"
}

# /usr/bin/time -v of a command: "wall cpu rss_kb" on stdout, the command's output in $work/$name.out.
timed() { # name command...
  local name=$1; shift
  /usr/bin/time -v -o "$work/$name.time" "$@" > "$work/$name.out" 2> "$work/$name.err" || {
    echo "$name failed:" >&2; tail -5 "$work/$name.err" >&2; exit 1; }
  python3 - "$work/$name.time" <<'PY'
import sys
t = {}
for line in open(sys.argv[1]):
    k, _, v = line.strip().rpartition(": ")
    t[k] = v
w = t["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
wall = sum(float(x) * 60 ** i for i, x in enumerate(reversed(w)))
cpu = float(t["User time (seconds)"]) + float(t["System time (seconds)"])
print(f'{wall:.2f} {cpu:.2f} {t["Maximum resident set size (kbytes)"]}')
PY
}

# The bit rate the writer gives the copy of a clip (media/copy_settings.cpp): the
# source's, 1.6 times it for HEVC, kept within 0.05 to 0.3 bits per pixel and frame.
# Not the copy's measured rate: one-pass encoders miss their target by a few percent
# (the 4K clip's copy by 9%), and a reference at another rate is another encode.
copy_rate() { # clip
  ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,avg_frame_rate,bit_rate \
    -of default=nw=1 "$1" | python3 -c '
import sys
from fractions import Fraction as F
s = dict(line.strip().split("=", 1) for line in sys.stdin)
pixels = int(s["width"]) * int(s["height"]) * float(F(s["avg_frame_rate"]))
source = int(s["bit_rate"]) if s["bit_rate"].isdigit() else 0
base = (source * 1.6 if s["codec_name"] == "hevc" else source) if source >= 1 else 0.1 * pixels
print(int(min(0.3 * pixels, max(0.05 * pixels, base))))'
}

# ffmpeg's decode + encode as the copy was made: the copy's codec, preset, bit rate,
# bit depth, no B-frames, key-frame distance (two seconds) and x265 look-ahead, the
# encoder's default threads. Sets the array `reference`, the name `encoder`, and `rate`,
# `fps` and `g` (the key-frame distance) for pictures_cost.
reference_encode() { # clip copy out
  local clip=$1 copy=$2 out=$3 codec lookahead
  codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$copy")
  rate=$(copy_rate "$clip")
  fps=$(ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 "$clip")
  g=$(python3 -c "from fractions import Fraction as F; print(max(1, round(2 * F('$fps'))))")
  if [[ $codec == hevc ]]; then
    encoder="x265 $x265_preset"
    # the writer's look-ahead: about 128 MB of source frames, 5 to 15
    lookahead=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$clip" |
      awk -F, '{ n = int(128 * 1048576 / ($1 * $2 * 3)); print (n < 5 ? 5 : n > 15 ? 15 : n) }')
    reference=(ffmpeg -hide_banner -nostdin -y -i "$clip" -map 0:v -map '0:a?' -vf format=yuv420p10le -c:v libx265
      -preset "$x265_preset" -b:v "$rate" -g "$g" -tag:v hvc1
      -x265-params "log-level=error:bframes=0:rc-lookahead=$lookahead" -c:a copy "$out")
  else
    encoder="x264 veryfast"
    reference=(ffmpeg -hide_banner -nostdin -y -i "$clip" -map 0:v -map '0:a?' -vf format=nv12 -c:v libx264
      -preset veryfast -profile:v high -bf 0 -g "$g" -b:v "$rate" -c:a copy "$out")
  fi
}

# x264 on the original pictures and on the copy's, each from raw frames: "original_wall
# original_cpu copy_wall copy_cpu original_qp copy_qp" (x264's mean quantiser over the
# frames), or "- - - - - -" when bench_hidden_frames is not built or the disk lacks
# room for the frames. The machine's speed drifts within minutes, so the clip is
# encoded in 10 s parts, each part four times in a row (original, copy, copy,
# original), and the sums compared.
pictures_cost() { # label clip copy (after reference_encode, whose rate, fps and g it uses)
  local label=$1 clip=$2 copy=$3 size frames bytes part part_frames frame_bytes kind
  local dumper=$build/bench_hidden_frames
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$copy")
  frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$copy")
  bytes=$(python3 -c "w, h = map(int, '$size'.split('x')); print(int(2 * w * h * 3 // 2 * $frames * 1.1))")
  # parts of 10 s, whole frames; each starts by skipping the bytes of the ones before
  part_frames=$(python3 -c "from fractions import Fraction as F; print(max(1, round(10 * F('$fps'))))")
  frame_bytes=$(python3 -c "w, h = map(int, '$size'.split('x')); print(w * h * 3 // 2)")
  if [[ ! -x $dumper ]] || (( $(df -B1 --output=avail "$work" | tail -1) < bytes )); then
    echo "no x264 timing on the copy's pictures (bench_hidden_frames missing or $((bytes >> 30)) GB not free)" >&2
    echo "- - - - - -"; return
  fi
  "$dumper" "$clip" "$work/$label-original.nv12" --original
  "$dumper" "$clip" "$work/$label-copy.nv12"
  local runs=()
  for ((part = 0; part < frames; part += part_frames)); do
    for kind in original copy copy original; do
      runs+=("$kind $(timed "$label-x264-$kind" ffmpeg -hide_banner -nostdin -y -f rawvideo -pix_fmt nv12 \
        -video_size "$size" -framerate "$fps" -skip_initial_bytes $((part * frame_bytes)) \
        -i "$work/$label-$kind.nv12" -frames:v "$part_frames" -c:v libx264 -preset veryfast -profile:v high \
        -bf 0 -g "$g" -b:v "$rate" "$work/$label-x264-$kind.mp4") $(mean_qp "$work/$label-x264-$kind.err")")
    done
  done
  rm -f "$work/$label-original.nv12" "$work/$label-copy.nv12" "$work/$label-x264-original.mp4" "$work/$label-x264-copy.mp4"
  printf '%s\n' "${runs[@]}" | awk '{ w[$1] += $2; c[$1] += $3; q[$1] += $5 * $6; n[$1] += $6 }
    END { printf "%.2f %.2f %.2f %.2f %.2f %.2f\n", w["original"] / 2, c["original"] / 2, w["copy"] / 2,
          c["copy"] / 2, q["original"] / n["original"], q["copy"] / n["copy"] }'
}

# "mean_qp frames" from x264's closing lines ("frame I:5  Avg QP:21.10 ...").
mean_qp() { # x264 log
  sed -n 's/.*frame [IPB]:\([0-9]*\) *Avg QP: *\([0-9.]*\).*/\1 \2/p' "$1" |
    awk '{ q += $1 * $2; n += $1 } END { printf "%.3f %d\n", n ? q / n : 0, n }'
}

measure() { # label clip upright-comparison(0|1)
  local label=$1 clip=$2 upright=$3 u_wall=0 u_cpu=0
  echo
  echo "== $label: $clip"
  echo "machine: $(nproc) CPUs, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  # The decode the scan's ideal counts: to NV12 for 8-bit clips, as the scan reads
  # them; in the decoder's own format for 10-bit ones.
  local to=(-vf format=nv12)
  [[ $(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$clip") == *10le ]] && to=()
  read -r d_wall d_cpu d_rss < <(timed "$label-ffmpeg-decode" ffmpeg -hide_banner -nostdin -i "$clip" -an "${to[@]}" -f null -)
  read -r s_wall s_cpu s_rss < <(timed "$label-scan" "$cli" scan "$clip" --json)
  if [[ $upright == 1 ]]; then
    read -r u_wall u_cpu u_rss < <(timed "$label-scan-upright" "$cli" scan "$clip" --json --upright-only)
    [[ -z "${REFERENCE:-}" ]] || "$REFERENCE/obscurio-cli" scan "$clip" --json > "$work/scan-reference.out"
  fi
  read -r h_wall h_cpu h_rss < <(timed "$label-hide" "$cli" hide "$clip" -o "$work/$label-hidden.mp4" --json)
  reference_encode "$clip" "$work/$label-hidden.mp4" "$work/$label-ffmpeg-copy.mp4"
  read -r e_wall e_cpu e_rss < <(timed "$label-ffmpeg-encode" "${reference[@]}")
  local pictures=(- - - - - -)
  [[ $encoder == x264* ]] && read -r -a pictures < <(pictures_cost "$label" "$clip" "$work/$label-hidden.mp4")
  python3 - "$work/$label-scan.out" "$d_wall" "$d_cpu" "$d_rss" "$e_wall" "$e_cpu" "$e_rss" "$s_wall" "$s_cpu" \
    "$s_rss" "$h_wall" "$h_cpu" "$h_rss" "$(nproc)" "$upright" "$work/$label-scan-upright.out" "$u_wall" "$u_cpu" \
    "$encoder" "$rate" "$(ffprobe -v error -select_streams v:0 -show_entries \
    stream=codec_name,profile,pix_fmt,color_transfer,bit_rate -of csv=p=0 "$work/$label-hidden.mp4")" \
    "$work/$label-hide.out" "${REFERENCE:+$work/scan-reference.out}" "${pictures[@]}" <<'PY'
import json, sys
scan = json.load(open(sys.argv[1]))
hidden = json.load(open(sys.argv[22]))
d_wall, d_cpu, d_rss, e_wall, e_cpu, e_rss, s_wall, s_cpu, s_rss, h_wall, h_cpu, h_rss = map(float, sys.argv[2:14])
cores = int(sys.argv[14])
upright_run = sys.argv[15] == "1"
u_wall, u_cpu = map(float, sys.argv[17:19])
encoder, rate, copy = sys.argv[19], sys.argv[20], sys.argv[21]
reference = sys.argv[23]
# six figures, or "-" (or nothing, when the timing failed) for none
pictures = list(map(float, sys.argv[24:30])) if len(sys.argv) >= 30 and sys.argv[24] != "-" else None
st = scan["stats"]
length = scan["frames"] / scan["fps"] if scan["fps"] else 0
print(f'copy: {copy} (codec, profile, pixels, transfer, bit rate); ffmpeg reference with {encoder} at {rate} bit/s')
print()
print(f'{"run":<34}{"wall s":>9}{"CPU s":>9}{"peak MB":>9}')
for name, w, c, r in [("ffmpeg decode", d_wall, d_cpu, d_rss),
                      (f"ffmpeg decode + {encoder}", e_wall, e_cpu, e_rss),
                      ("obscurio-cli scan", s_wall, s_cpu, s_rss),
                      ("obscurio-cli hide (scan + save)", h_wall, h_cpu, h_rss)]:
    print(f'{name:<34}{w:>9.2f}{c:>9.2f}{r / 1024:>9.0f}')
print()
print(f'detector vector target {st.get("vectorTarget", "?")}, workers {st["workers"]}')
print(f'frames {scan["frames"]}, decoded {st["framesDecoded"]} ({st.get("framesDecodedAgain", 0)} of them again), '
      f'searched {st["framesSearched"]} ({st["framesSearchedAllSizes"]} at every size, the rest at 640 only)')
print(f'detectFrame CPU {st["detectCpuSeconds"]:.2f} s, decode and the rest CPU {st["decodeCpuSeconds"]:.2f} s, '
      f'linking CPU {st.get("linkCpuSeconds", 0):.2f} s, scan wall (own clock) {scan["seconds"]:.2f} s')
# the ideal decodes what the scan decoded: frames it leaves out cost neither
share = min(1.0, st["framesDecoded"] / scan["frames"]) if scan["frames"] else 1.0
ideal = (d_cpu * share + st["detectCpuSeconds"]) / cores
print(f'ideal scan wall = (ffmpeg decode CPU {d_cpu:.2f} x {share:.2f} of the frames + detection CPU '
      f'{st["detectCpuSeconds"]:.2f}) / {cores} = {ideal:.2f} s')
print(f'faces listed {len(scan["faces"])}, small or brief {scan["smallCount"]}')
# the save's own clocks, as hide reports them: a second scan's time varies too much
# to be subtracted
save_wall, save_cpu = hidden["seconds"], hidden["cpuSeconds"]
hdr = "hevc" in copy
goal = 1.15 if hdr else 1.10
print()
print(f'{"measure":<44}{"value":>9}{"goal":>9}  met')
def row(name, value, goal):
    print(f'{name:<44}{value:>9.2f}{goal:>9.2f}  {"yes" if value <= goal else "NO"}')
row(f'scan wall / video length ({s_wall:.1f} / {length:.1f} s)', s_wall / length if length else 0, 1.00)
row('scan wall / ideal', s_wall / ideal, 1.20)
row(f'save wall / ffmpeg ({save_wall:.1f} / {e_wall:.1f} s)', save_wall / e_wall, goal)
row(f'save CPU / ffmpeg ({save_cpu:.1f} / {e_cpu:.1f} s)', save_cpu / e_cpu, goal)
if pictures:
    o_wall, o_cpu, c_wall, c_cpu, o_qp, c_qp = pictures
    print(f'x264 from raw frames: on the original pictures {o_wall:.1f} s wall, {o_cpu:.1f} s CPU, mean QP {o_qp:.2f}; '
          f'on the copy\'s {c_wall:.1f} s, {c_cpu:.1f} s, mean QP {c_qp:.2f}; "same": ffmpeg plus the difference')
    row(f'save wall / same ({save_wall:.1f} / {e_wall:.1f} {c_wall - o_wall:+.1f} s)',
        save_wall / (e_wall + c_wall - o_wall), goal)
    row(f'save CPU / same ({save_cpu:.1f} / {e_cpu:.1f} {c_cpu - o_cpu:+.1f} s)',
        save_cpu / (e_cpu + c_cpu - o_cpu), goal)
row('scan peak memory, GB', s_rss / 1024 / 1024, 1.50)
row('hide peak memory, GB', h_rss / 1024 / 1024, 1.50)
if not upright_run:
    sys.exit(0)
upright = json.load(open(sys.argv[16]))
if reference:
    ours, theirs = upright["faces"], json.load(open(reference))["faces"]
    differing = [(a, b) for a, b in zip(theirs, ours)
                 if (a["first"], a["last"], a["count"]) != (b["first"], b["last"], b["count"])
                 or max(abs(p - q) for p, q in zip(a["box"], b["box"])) > 1]
    same = len(ours) == len(theirs) and not differing
    print(f'upright-only tracks against the reference build: {len(ours)} vs {len(theirs)}, '
          f'{len(differing)} differing{"" if same else " (NOT the same)"}')
    for a, b in differing[:5]:
        print(f'  reference {a}\n  this build {b}')
ut = upright["stats"]
print()
print(f'turned searches (faces lying on their side) on {st.get("framesSearchedTurned", 0)} of {st["framesSearched"]} searched frames:')
print(f'  scan with them:    wall {s_wall:.2f} s, CPU {s_cpu:.2f} s, detection CPU {st["detectCpuSeconds"]:.2f} s, '
      f'faces listed {len(scan["faces"])}, small or brief {scan["smallCount"]}')
print(f'  scan upright only: wall {u_wall:.2f} s, CPU {u_cpu:.2f} s, detection CPU {ut["detectCpuSeconds"]:.2f} s, '
      f'faces listed {len(upright["faces"])}, small or brief {upright["smallCount"]}')
added = st["detectCpuSeconds"] - ut["detectCpuSeconds"]
print(f'  added detection CPU {added:.2f} s = {100 * added / ut["detectCpuSeconds"]:.1f}% of the upright detection CPU, '
      f'{100 * added / u_cpu:.1f}% of the upright scan CPU (goal at most 15%); '
      f'scan wall {100 * (s_wall - u_wall) / u_wall:+.1f}%')
PY
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

for c in $clips; do
  case $c in
    1080p) mk perf-1080p30.mp4 1920 1080 60 5 8M 10M 16M
           measure 1080p30 "$(limited "$work/perf-1080p30.mp4")" 1 ;;
    4k) mk_hlg perf-4k60-hlg.mp4 20
        measure 4k60-hlg "$(limited "$work/perf-4k60-hlg.mp4")" 0 ;;
  esac
done
