#!/usr/bin/env bash
# Times obscurio-cli hide over a folder of many small photos, the case where the
# cost of going from one file to the next shows: wall time, CPU time, the share of
# the wall time the CPU was busy, and milliseconds per photo.
#
#   bash tools/measure_many_photos.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR holds obscurio-cli (default build/release); COUNT photos (default 2000)
# are made once in $WORK (default /tmp/obscurio-many-photos): a 160 x 200 JPEG of a
# shared test photo with a face, copied COUNT times. The copies go to $WORK/out,
# emptied before each run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
count=${2:-2000}
shared=${OBSCURIO_SHARED_DIR:-$here/../shared}
work=${WORK:-/tmp/obscurio-many-photos}
cli=$build/obscurio-cli
[[ -x "$cli" ]] || { echo "no $cli: build the obscurio-cli target first" >&2; exit 2; }

photos=$work/photos-$count
if [[ ! -f "$photos/.complete" ]]; then
  echo "making $count photos in $photos ..." >&2
  rm -rf "$photos"
  mkdir -p "$photos"
  ffmpeg -hide_banner -loglevel error -y -i "$shared/testdata/photos/obama.jpg" -vf scale=160:200 "$work/one.jpg"
  for ((i = 0; i < count; i++)); do cp "$work/one.jpg" "$photos/$(printf 'p%05d.jpg' "$i")"; done
  touch "$photos/.complete"
fi

rm -rf "$work/out"
TIMEFORMAT='%R %U %S'
times=$( { time "$cli" hide "$photos" --out-dir "$work/out" --json > "$work/hidden.jsonl" 2> "$work/stderr.txt"; } 2>&1 )
read -r wall user sys <<< "$times"
done_count=$(grep -c '"output"' "$work/hidden.jsonl" || true)
awk -v wall="$wall" -v user="$user" -v sys="$sys" -v n="$count" -v ok="$done_count" 'BEGIN {
  printf "%d photos (%d copies written): %.2f s wall, %.2f s CPU (%.2f user + %.2f system), CPU busy %.0f%% of the wall time, %.1f ms per photo\n",
         n, ok, wall, user + sys, user, sys, (wall > 0 ? 100 * (user + sys) / wall : 0), 1000 * wall / n }'
