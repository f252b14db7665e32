#!/usr/bin/env bash
# Times obscurio-cli end to end on 60 s of 1080p at 30 fps, next to ffmpeg doing the
# same decode (for the scan) and the same decode + libx264 encode (for hide), in one
# run, and prints wall time, CPU time and peak memory of each, the detector's vector
# target, and every ratio next to its goal; then the scan again without the search
# for faces lying on their side, and what that search adds.
#
#   bash tools/measure_end_to_end.sh [BUILD_DIR] [--4k]
#
# BUILD_DIR holds obscurio-cli (default build/release). Generated clips and copies go
# to $WORK (default /tmp/obscurio-measure), never into the shared folder. --4k also
# makes a 20 s 4K clip and reports the peak memory of scanning and hiding it. LIMIT=N
# measures only the clip's first N seconds (a stream copy), for a busy machine.
# REFERENCE=OTHER_BUILD_DIR also scans with that build and compares its face tracks with
# those of the upright-only scan (count, first and last times, boxes within a pixel), so
# a reference made before the search for faces lying on their side compares like with like.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
four_k=0
[[ "${2:-}" == "--4k" || "${1:-}" == "--4k" ]] && four_k=1
[[ "$build" == "--4k" ]] && build=$here/build/release
shared=${OBSCURIO_SHARED_DIR:-$here/../shared}
work=${WORK:-/tmp/obscurio-measure}
cli=$build/obscurio-cli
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
mk perf-1080p30.mp4 1920 1080 60 5 8M 10M 16M
clip=$work/perf-1080p30.mp4
if [[ -n "${LIMIT:-}" ]]; then
  [[ -s "$work/perf-1080p30-${LIMIT}s.mp4" ]] ||
    ffmpeg -hide_banner -loglevel error -y -i "$clip" -t "$LIMIT" -c copy "$work/perf-1080p30-${LIMIT}s.mp4"
  clip=$work/perf-1080p30-${LIMIT}s.mp4
fi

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

bitrate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$clip")
# Our writer's rate for an H.264 source: the source's, kept within 0.05 .. 0.3 bit per pixel per frame.
rate=$(python3 -c "p=1920*1080*30; print(int(min(0.3*p, max(0.05*p, $bitrate))))")

echo "machine: $(nproc) CPUs, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "clip: $clip (source video $bitrate bit/s, copy written at $rate bit/s)"

read -r d_wall d_cpu d_rss < <(timed ffmpeg-decode ffmpeg -hide_banner -nostdin -i "$clip" -an -vf format=nv12 -f null -)
read -r e_wall e_cpu e_rss < <(timed ffmpeg-encode ffmpeg -hide_banner -nostdin -y -i "$clip" -map 0:v -map 0:a \
  -vf format=nv12 -c:v libx264 -preset veryfast -profile:v high -bf 0 -g 60 -b:v "$rate" -c:a copy "$work/ffmpeg-copy.mp4")
read -r s_wall s_cpu s_rss < <(timed scan "$cli" scan "$clip" --json)
read -r u_wall u_cpu u_rss < <(timed scan-upright "$cli" scan "$clip" --json --upright-only)
read -r h_wall h_cpu h_rss < <(timed hide "$cli" hide "$clip" -o "$work/hidden.mp4")
if [[ -n "${REFERENCE:-}" ]]; then
  "$REFERENCE/obscurio-cli" scan "$clip" --json > "$work/scan-reference.out"
fi

python3 - "$work/scan.out" "$d_wall" "$d_cpu" "$d_rss" "$e_wall" "$e_cpu" "$e_rss" "$s_wall" "$s_cpu" "$s_rss" \
  "$h_wall" "$h_cpu" "$h_rss" "$(nproc)" "$work/scan-upright.out" "$u_wall" "$u_cpu" \
  "${REFERENCE:+$work/scan-reference.out}" <<'PY'
import json, sys
scan = json.load(open(sys.argv[1]))
d_wall, d_cpu, d_rss, e_wall, e_cpu, e_rss, s_wall, s_cpu, s_rss, h_wall, h_cpu, h_rss = map(float, sys.argv[2:14])
cores = int(sys.argv[14])
upright = json.load(open(sys.argv[15]))
u_wall, u_cpu = map(float, sys.argv[16:18])
reference = sys.argv[18] if len(sys.argv) > 18 else ""
st = scan["stats"]
length = scan["frames"] / scan["fps"] if scan["fps"] else 0
print()
print(f'{"run":<34}{"wall s":>9}{"CPU s":>9}{"peak MB":>9}')
for name, w, c, r in [("ffmpeg decode to NV12", d_wall, d_cpu, d_rss),
                      ("ffmpeg decode + x264 veryfast", e_wall, e_cpu, e_rss),
                      ("obscurio-cli scan", s_wall, s_cpu, s_rss),
                      ("obscurio-cli hide (scan + save)", h_wall, h_cpu, h_rss)]:
    print(f'{name:<34}{w:>9.2f}{c:>9.2f}{r / 1024:>9.0f}')
print()
print(f'detector vector target {st.get("vectorTarget", "?")}, workers {st["workers"]}')
print(f'frames decoded {st["framesDecoded"]}, searched {st["framesSearched"]} '
      f'({st["framesSearchedAllSizes"]} at every size, the rest at 640 only)')
print(f'detectFrame CPU {st["detectCpuSeconds"]:.2f} s, decode and the rest CPU {st["decodeCpuSeconds"]:.2f} s, '
      f'linking CPU {st.get("linkCpuSeconds", 0):.2f} s, scan wall (own clock) {scan["seconds"]:.2f} s')
ideal = (d_cpu + st["detectCpuSeconds"]) / cores
print(f'ideal scan wall = (ffmpeg decode CPU {d_cpu:.2f} + detection CPU {st["detectCpuSeconds"]:.2f}) / {cores} = {ideal:.2f} s')
print(f'faces listed {len(scan["faces"])}, small or brief {scan["smallCount"]}')
save_wall, save_cpu = h_wall - s_wall, h_cpu - s_cpu
print()
print(f'{"measure":<44}{"value":>9}{"goal":>9}  met')
def row(name, value, goal, below=True, unit=""):
    met = value <= goal if below else value >= goal
    print(f'{name:<44}{value:>9.2f}{goal:>9.2f}  {"yes" if met else "NO"}{unit}')
row(f'scan wall / video length ({s_wall:.1f} / {length:.1f} s)', s_wall / length if length else 0, 1.00)
row('scan wall / ideal', s_wall / ideal, 1.20)
row(f'save wall / ffmpeg ({save_wall:.1f} / {e_wall:.1f} s)', save_wall / e_wall, 1.15)
row(f'save CPU / ffmpeg ({save_cpu:.1f} / {e_cpu:.1f} s)', save_cpu / e_cpu, 1.15)
row('scan peak memory, GB', s_rss / 1024 / 1024, 1.50)
row('hide peak memory, GB', h_rss / 1024 / 1024, 1.50)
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

if [[ $four_k == 1 ]]; then
  mk perf-4k30.mp4 3840 2160 20 1 20M 25M 40M
  read -r k_wall k_cpu k_rss < <(timed scan-4k "$cli" scan "$work/perf-4k30.mp4" --json)
  read -r kh_wall kh_cpu kh_rss < <(timed hide-4k "$cli" hide "$work/perf-4k30.mp4" -o "$work/hidden-4k.mp4")
  echo "4K scan: wall $k_wall s, CPU $k_cpu s, peak $((k_rss / 1024)) MB (goal below 3072 MB)"
  echo "4K hide: wall $kh_wall s, CPU $kh_cpu s, peak $((kh_rss / 1024)) MB (goal below 3072 MB)"
fi
