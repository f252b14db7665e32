#!/usr/bin/env bash
# The real program as a Wayland client of Debian's weston, at scale 2 (a HiDPI
# output), in two runs:
#   1. a headless weston: the program starts on SDL's Wayland driver with the
#      app id "obscurio" (the desktop entry's name) and draws at the output's
#      scale; a photo named on the command line is opened and scanned; the
#      screenshot is taken through the compositor (weston-screenshooter).
#   2. weston inside a private X server (its X11 backend), because the
#      headless backend has no keyboard to send keys with: the program still
#      takes Wayland although an X server is there too (it is no X client: no
#      X window of its own appears), opens the photo named on the command
#      line, and Ctrl+S (no dialog: the typed-path prompt), a typed name and
#      Enter save the copy. Keys go through xdotool to weston's window, which
#      hands them to the program as Wayland keyboard events (one click on
#      an empty part of the window first: weston's shell gives the keyboard
#      to a window when it is clicked).
# What each run shows is printed; screenshots go to build/release/screenshots/wayland.
#
#   bash tools/wayland_run.sh [DISPLAY_NUMBER]      (default 93)
#
# Needs weston (with its headless and X11 backends and weston-screenshooter),
# Xvfb, xdotool, ffmpeg and python3. Separate from ctest: it takes a minute or
# two and two compositors.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-93}
work=/tmp/obscurio-wayland-$number
shots=$root/build/release/screenshots/wayland
program=$root/build/release/obscurio
for tool in weston weston-screenshooter Xvfb xdotool ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "wayland_run: needs $tool" >&2; exit 2; }
done

say() { printf 'wayland: %s\n' "$*"; }
fail() { printf 'wayland: FAILED: %s\n' "$*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/runtime" "$work/out" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png
# The set-up builds the program when it is not there yet.
[ -x "$root/build/release/obscurio" ] ||
  bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }
photo=$shared/testdata/photos/two_people.jpg

export XDG_RUNTIME_DIR=$work/runtime
unset DBUS_SESSION_BUS_ADDRESS SDL_VIDEO_DRIVER SDL_RENDER_DRIVER WAYLAND_DISPLAY
pids=()
cleanup() { local p; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Waits until the compositor's socket answers.
wait_socket() { for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$1" ] && return 0; sleep 0.1; done; fail "no weston on $1"; }
# The program's Wayland requests, as libwayland logs them with WAYLAND_DEBUG.
requested() { grep -c -- "$1" "$2" || true; }
# A screenshot through the compositor: weston-screenshooter writes it in the
# current folder under a name of its own.
compositor_shot() {
  (cd "$work" && rm -f wayland-screenshot-*.png && WAYLAND_DISPLAY=$1 weston-screenshooter > /dev/null 2>&1) || fail "screenshooter"
  mv "$work"/wayland-screenshot-*.png "$shots/$2.png"
  say "screenshot $2.png ($(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$shots/$2.png"))"
}

say "1. headless weston at scale 2"
weston --backend=headless-backend.so --use-pixman --socket=obscurio-h --scale=2 --width=2400 --height=1600 \
  --debug --idle-time=0 > "$work/weston-headless.log" 2>&1 &
pids+=($!)
wait_socket obscurio-h
env -u DISPLAY WAYLAND_DISPLAY=obscurio-h WAYLAND_DEBUG=client "$program" "$photo" > "$work/app1.log" 2>&1 &
app=$!
pids+=("$app")
sleep 12   # start, scan the photo, show the review
kill -0 "$app" 2>/dev/null || { tail -20 "$work/app1.log"; fail "the program ended"; }
compositor_shot obscurio-h 01-headless-review
[ "$(requested 'set_app_id("obscurio")' "$work/app1.log")" -ge 1 ] || fail "no app id obscurio"
say "app id: $(grep -o 'set_app_id("[^"]*")' "$work/app1.log" | head -1)"
say "title: $(grep -o 'set_title("[^"]*")' "$work/app1.log" | tail -1)"
# At scale 2 the program draws twice the pixels and hands weston the size in
# points through the viewporter (or, on older SDL paths, a buffer scale).
output=$(grep -o -E 'wl_output@[0-9]+\.scale\([0-9]+\)' "$work/app1.log" | tail -1 || true)
sized=$(grep -o -E 'set_destination\([0-9]+, [0-9]+\)|set_buffer_scale\([0-9]+\)' "$work/app1.log" | tail -1 || true)
[ -n "$output" ] && [ -n "$sized" ] || fail "the program did not take the output's scale"
say "scale: weston says $output, the program answers $sized"
kill "$app"; wait "$app" 2>/dev/null || true

say "2. weston in an X server, keys through it"
display=":$number"
Xvfb "$display" -screen 0 2900x2100x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
weston --backend=x11-backend.so --use-pixman --socket=obscurio-x --scale=2 --width=1400 --height=1000 \
  --debug --idle-time=0 > "$work/weston-x11.log" 2>&1 &
pids+=($!)
wait_socket obscurio-x
sleep 2
westonwin=$(xdotool search --onlyvisible --class weston | head -1)
[ -n "$westonwin" ] || fail "no weston window"
# DISPLAY stays set: the program must still choose Wayland.
WAYLAND_DISPLAY=obscurio-x WAYLAND_DEBUG=client "$program" "$photo" > "$work/app2.log" 2>&1 &
app=$!
pids+=("$app")
sleep 12
kill -0 "$app" 2>/dev/null || { tail -20 "$work/app2.log"; fail "the program ended"; }
[ -z "$(xdotool search --class obscurio 2>/dev/null || true)" ] || fail "the program made an X window"
[ "$(requested 'set_app_id("obscurio")' "$work/app2.log")" -ge 1 ] || fail "not a Wayland client with X11 there too"
say "a Wayland client although DISPLAY=$DISPLAY is set; no X window of its own"
compositor_shot obscurio-x 02-review
# Keys go to weston's window, and from it to the surface that has weston's
# keyboard focus. weston's shell gives it on a click, as a desktop does: one
# click on an empty part of the program's top bar (no control there), the
# only mouse event of the run.
xdotool windowfocus --sync "$westonwin" 2>/dev/null || true
xdotool mousemove --window "$westonwin" 1500 290 click 1
sleep 0.5
xdotool keydown ctrl; sleep 0.1; xdotool key s; sleep 0.1; xdotool keyup ctrl
sleep 5   # the dialog is looked for (portal, zenity) before the prompt comes up
compositor_shot obscurio-x 03-save-prompt
target=$work/out/copy-wayland.png
xdotool keydown ctrl; sleep 0.1; xdotool key a; sleep 0.1; xdotool keyup ctrl
sleep 0.3
xdotool type --delay 20 "$target"
sleep 0.5
xdotool key Return
for _ in $(seq 240); do [ -s "$target" ] && break; sleep 0.25; done
[ -s "$target" ] || fail "no copy saved at $target"
sleep 2
compositor_shot obscurio-x 04-saved
say "saved $(stat -c %s "$target") bytes at $target"
kill "$app"; wait "$app" 2>/dev/null || true
say "done"
