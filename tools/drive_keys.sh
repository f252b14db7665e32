#!/usr/bin/env bash
# Drives the real window under a real X server (Xvfb) with xdotool sending
# keys only, never the mouse:
#   1. a whole job: Ctrl+O (no dialog: the typed-path prompt), the photo's path
#      and Enter; Tab lands on the first face, Space keeps it; the arrows move
#      between faces; Tab to the effect, where the arrows choose; back to
#      "Draw a box", Enter, Enter again on the picture places a box, the arrows
#      (Shift, Ctrl) move and resize it; Ctrl+S, a typed name, Enter saves.
#      Screenshots show the focus ring at each step.
#   2. which file dialog Ctrl+O brings up, a program start each: the portal
#      (a stand-in on a private session bus) although zenity is there too;
#      zenity (a stand-in) without a portal; the typed-path prompt with
#      neither.
#
#   bash tools/drive_keys.sh [DISPLAY_NUMBER]      (default 94)
#
# Needs xdotool, Xvfb, xprop, ffmpeg, dbus-daemon and Debian's python3 with
# its D-Bus and GObject bindings (python3-dbus, python3-gi) for the portal
# stand-in (tools/portal_stub.py).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-94}
display=":$number"
work=/tmp/obscurio-keys-$number
shots=$root/build/release/screenshots/keys
for tool in xdotool Xvfb xprop ffmpeg dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "drive_keys: needs $tool" >&2; exit 2; }
done

say() { printf 'keys: %s\n' "$*"; }
fail() { printf 'keys: FAILED: %s\n' "$*" >&2; shot "zz-failed" || true; exit 1; }
source "$root/tools/x_session.sh"

rm -rf "$work" && mkdir -p "$work/out" "$work/bin" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png
photo=$shared/testdata/photos/two_people.jpg
printf '#!/bin/sh\nZENITY_STUB_PICK=%s ZENITY_STUB_LOG=%s/zenity.log exec %s "$@"\n' \
  "$photo" "$work" "$shared/tools/zenity-stub.sh" > "$work/zenity"
chmod +x "$work/zenity"

# The set-up builds the program when it is not there yet.
[ -x "$root/build/release/obscurio" ] ||
  bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }
start_x

wid=""
# Whether the window shows a colour of the look, by its hex RGB, on more than
# a few pixels.
shows() {
  ffmpeg -loglevel error -f x11grab -video_size 1280x860 -i "$display" -frames:v 1 -f rawvideo -pix_fmt rgb24 - |
    /usr/bin/python3 -c 'import sys; d=sys.stdin.buffer.read(); c=bytes.fromhex(sys.argv[1]); sys.exit(0 if sum(1 for i in range(0, len(d), 3) if d[i:i+3] == c) > 30 else 1)' "$1"
}
wait_shows() { for _ in $(seq $(($2 * 2))); do shows "$1" && return 0; sleep 0.5; done; fail "no $1 on the window within $2 s"; }
start() { start_window "$root/build/release/obscurio"; }
# Keys; shift+ chords held like key()'s ctrl+ ones.
keys() {
  local k
  for k in "$@"; do
    case $k in
      shift+*) xdotool keydown shift; sleep 0.08; xdotool key "${k#shift+}"; sleep 0.08; xdotool keyup shift; sleep 0.4 ;;
      *) key "$k" ;;
    esac
  done
}

say "1. A whole job by keys"
PATH_BEFORE=$PATH
export PATH=$work/bin:$PATH   # no zenity here, and no session bus: no dialog
start
sleep 1
shot 01-home
keys Tab
shot 02-home-first-tab
keys ctrl+o
sleep 1
typed "$photo"; keys Return
wait_title "two_people.jpg — Obscurio"
wait_shows 171a1f 120   # the stage
sleep 2
shot 03-review
keys Tab
shot 04-first-tab-first-face
keys space
shot 05-face-kept
keys Right
shot 06-second-face
keys Tab
shot 07-draw-a-box
keys Tab Right
shot 08-pixelate-chosen
keys shift+Tab shift+Tab Return
shot 09-drawing-mode
keys Return
shot 10-box-placed
keys Right Right Right shift+Right ctrl+Down ctrl+Down ctrl+Right
sleep 1
shot 11-box-moved-and-resized
target=$work/out/keys-copy.png
keys ctrl+s
sleep 1
shot 12-save-prompt
keys ctrl+a; typed "$target"; keys Return
for _ in $(seq 240); do [ -s "$target" ] && break; sleep 0.25; done
[ -s "$target" ] || fail "no copy at $target"
sleep 1
shot 13-saved
keys Tab
shot 14-saved-first-tab
stop
say "saved $target by keys alone"

say "2. Which dialog Ctrl+O brings up"
export PATH=$work:$PATH_BEFORE   # the zenity stand-in is there in every case below
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>/dev/null)
bus_address=$(printf '%s\n' "$bus" | sed -n 1p) bus_pid=$(printf '%s\n' "$bus" | sed -n 2p)
echo "$photo" > "$work/pick"
DBUS_SESSION_BUS_ADDRESS=$bus_address PORTAL_STUB_PICK_FILE=$work/pick PORTAL_STUB_LOG=$work/portal.log \
  /usr/bin/python3 "$root/tools/portal_stub.py" > "$work/portal.out" 2>&1 &
portal=$!
for _ in $(seq 50); do grep -q ready "$work/portal.out" 2>/dev/null && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$bus_address start
keys ctrl+o
wait_title "two_people.jpg — Obscurio"
[ -s "$work/portal.log" ] || fail "the portal was not asked"
[ ! -e "$work/zenity.log" ] || fail "zenity was asked although a portal runs"
say "portal first: $(cat "$work/portal.log")"
stop
kill "$portal" "$bus_pid" 2>/dev/null || true

start
keys ctrl+o
wait_title "two_people.jpg — Obscurio"
[ -s "$work/zenity.log" ] || fail "zenity was not asked"
say "no portal, zenity: $(cat "$work/zenity.log")"
stop

export PATH=$work/bin:$PATH_BEFORE
start
keys ctrl+o
sleep 1.5
shot 15-neither-prompt
[ "$(title)" = "Obscurio" ] || fail "something opened"
stop
say "neither: the typed-path prompt (15-neither-prompt.png)"
say "done"
