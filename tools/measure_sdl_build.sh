#!/usr/bin/env bash
# Times what a set-up from nothing spends on SDL 3: the static library built
# with the set-up's own settings, from the source the set-up unpacked, without
# the compiler cache, into a folder of its own that is removed afterwards (the
# set-up's cache is not touched). Prints the load average before and after:
# take the figure only when the machine is quiet.
#   bash tools/measure_sdl_build.sh [JOBS]      (default: every core)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${OBSCURIO_DEPS_CACHE:-$HOME/.cache/obscurio-deps}
jobs=${1:-$(nproc)}
eval "$(grep '^sdl_flags=' "$root/scripts/prepare.sh")"
src=$(find "$cache/src" -maxdepth 1 -type d \( -name 'libsdl3-*' -o -name 'SDL3-*' \) | sort | tail -1)
[ -f "$src/CMakeLists.txt" ] || { echo "measure_sdl_build: no SDL 3 source in $cache/src; run scripts/prepare.sh first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "SDL 3 source: $src"
echo "before: $(uptime)"
start=$(date +%s)
# shellcheck disable=SC2086
CCACHE_DISABLE=1 cmake -S "$src" -B "$work/build" -G Ninja $sdl_flags -DCMAKE_INSTALL_PREFIX="$work/prefix" > "$work/log" 2>&1
configured=$(date +%s)
CCACHE_DISABLE=1 cmake --build "$work/build" -j "$jobs" >> "$work/log" 2>&1
cmake --install "$work/build" >> "$work/log" 2>&1
end=$(date +%s)
echo "after:  $(uptime)"
printf 'configure %d s, build and install %d s (%s jobs), static library %s\n' \
  $((configured - start)) $((end - configured)) "$jobs" \
  "$(du -h "$work/prefix/lib/libSDL3.a" | cut -f1)"
