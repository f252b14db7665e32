#!/usr/bin/env bash
# What a set of many small photos costs the window in memory: the program is
# started on SDL's offscreen driver with COUNT photos named on its command line
# (one set), left to scan them all in the background, and its peak resident
# memory (VmHWM of /proc/PID/status) and resident memory at the end are read;
# then the same for one photo, for the base the window costs anyway.
#
#   bash tools/measure_set_memory.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR holds obscurio (default build/release); COUNT photos (default 500)
# are made once in $WORK (default /tmp/obscurio-set-memory): a 160 x 200 JPEG of
# a shared test photo with a face, copied COUNT times. The scan is taken as done
# once the program has read nothing for 10 seconds (rchar of /proc/PID/io: each
# photo is read as its scan starts; the idle window reads nothing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
count=${2:-500}
shared=${OBSCURIO_SHARED_DIR:-$here/../shared}
work=${WORK:-/tmp/obscurio-set-memory}
program=$build/obscurio
[[ -x "$program" ]] || { echo "no $program: build the obscurio target first" >&2; exit 2; }

photos=$work/photos-$count
if [[ ! -f "$photos/.complete" ]]; then
  rm -rf "$photos"
  mkdir -p "$photos"
  ffmpeg -hide_banner -loglevel error -y -i "$shared/testdata/photos/obama.jpg" -vf scale=160:200 "$work/one.jpg"
  for ((i = 0; i < count; i++)); do cp "$work/one.jpg" "$photos/$(printf 'p%05d.jpg' "$i")"; done
  touch "$photos/.complete"
fi

readBytes() { awk '$1 == "rchar:" {print $2}' "/proc/$1/io"; }
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
# Runs the window on the given files until it is idle; prints "peak_kib end_kib seconds".
measure() {
  SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software "$program" "$@" > "$work/app.log" 2>&1 &
  local pid=$! last=-1 still=0 start=$SECONDS
  sleep 2
  while kill -0 "$pid" 2>/dev/null; do
    local now; now=$(readBytes "$pid")
    if [[ "$now" == "$last" ]]; then still=$((still + 1)); else still=0; fi
    last=$now
    [[ $still -ge 10 ]] && break
    sleep 1
  done
  local peak end
  peak=$(kib "$pid" VmHWM) end=$(kib "$pid" VmRSS)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$peak $end $((SECONDS - start))"
}

read -r one_peak one_end _ <<< "$(measure "$photos/p00000.jpg")"
read -r many_peak many_end seconds <<< "$(measure "$photos"/p*.jpg)"
awk -v n="$count" -v op="$one_peak" -v oe="$one_end" -v mp="$many_peak" -v me="$many_end" -v s="$seconds" 'BEGIN {
  printf "one photo: peak %.1f MiB, at rest %.1f MiB\n", op / 1024, oe / 1024
  printf "%d photos in one set (scanned in %d s): peak %.1f MiB, at rest %.1f MiB; %.1f KiB more a photo at rest\n",
         n, s, mp / 1024, me / 1024, (me - oe) / n }'
