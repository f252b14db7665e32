#!/usr/bin/env bash
# Measures the review screen's moving parts on generated 1080p30 and 4K (3840 x
# 2160, 30 fps) copies of the hamilton fixture: the preview player playing in
# real time with the faces blurred (frames shown per second against the file's
# rate, frames dropped), and the follow job's speed forwards and backwards in
# frames per second. The machine is shared: the load average is printed with
# every figure; take figures only when it is low.
#   tools/measure_stage.sh BUILD_DIR [WORK_DIR]
# BUILD_DIR holds bench_preview_playback and bench_follow_speed (a Release build).
# WORK_DIR (default /tmp/obscurio-perf) receives the generated files, made once.
set -euo pipefail

BUILD=$(cd "${1:?usage: measure_stage.sh BUILD_DIR [WORK_DIR]}" && pwd)
WORK=${2:-/tmp/obscurio-perf}
HERE=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${OBSCURIO_SHARED_DIR:-$HERE/../shared}
FF="ffmpeg -hide_banner -loglevel error -nostdin -y"
mkdir -p "$WORK"

# Ten seconds of hamilton scaled up, at 8 and 30 Mbit/s as phones and cameras write them.
make_input() {  # NAME WIDTH HEIGHT BITRATE
    local out=$WORK/$1
    [ -s "$out" ] && return
    echo "making $out"
    $FF -i "$SHARED/testdata/videos/hamilton.mp4" -t 10 -vf "scale=$2:$3:flags=lanczos,fps=30" \
        -c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p -b:v "$4" -g 60 -an \
        -movflags +faststart "$out"
}
make_input stage-1080p30.mp4 1920 1080 8M
make_input stage-2160p30.mp4 3840 2160 30M

load() { cut -d' ' -f1-3 /proc/loadavg; }

for name in stage-1080p30.mp4 stage-2160p30.mp4; do
    echo "== $name"
    echo "load before: $(load)"
    "$BUILD/bench_preview_playback" "$WORK/$name" 8
    echo "load before: $(load)"
    OBSCURIO_BENCH_VIDEO=$WORK/$name "$BUILD/bench_follow_speed" 2>&1 | grep -E "^follow"
done
echo "load after: $(load)"
