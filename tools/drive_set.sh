#!/usr/bin/env bash
# Drives several files at once through the real window, under a real X server
# (Xvfb) with xdotool, as a person would:
#   1. three photos named on the command line (a file manager's "Open with" on
#      a selection): Ctrl+Shift+S, the folder dialog chooses a folder, and the
#      three copies are compared byte for byte with obscurio-cli hide --out-dir's;
#   2. the open dialog's multiple choice (a zenity stand-in): three photos, two
#      videos and a damaged video at once; the list fills as the background
#      scan goes; the first photo reviewed (one face kept, Pixelate), a video
#      reviewed (Black box) while the scan goes on, back to the first photo
#      (its choices still there), then Save all; the copies are compared with
#      obscurio-cli's given the same choices (every face hidden in the files
#      never reviewed, with the effect shown last) and the damaged file's row
#      says why it failed.
# The originals are checked byte for byte at the end.
#
#   bash tools/drive_set.sh [DISPLAY_NUMBER]      (default 93)
#
# Needs what tools/drive_window.sh needs. Screenshots go to
# build/release/screenshots/set/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-93}
display=":$number"
work=/tmp/obscurio-drive-set-$number
shots=$root/build/release/screenshots/set
cli=$root/build/release/obscurio-cli
for tool in xdotool Xvfb xprop ffmpeg cmp; do
  command -v "$tool" >/dev/null || { echo "drive_set: needs $tool" >&2; exit 2; }
done

say() { printf 'drive-set: %s\n' "$*"; }
fail() { printf 'drive-set: FAILED: %s\n' "$*" >&2; shot "zz-failed" || true; exit 1; }
source "$root/tools/x_session.sh"

rm -rf "$work" && mkdir -p "$work/in" "$work/bin" "$work/dialog" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png
cp "$shared/testdata/photos/obama.jpg" "$shared/testdata/photos/two_people.jpg" "$shared/testdata/photos/32bit.png" \
   "$shared/testdata/videos/signing.mp4" "$shared/testdata/videos/hamilton.mp4" \
   "$shared/testdata/videos/truncated-nomoov.mp4" "$work/in/"
sums=$(cd "$work/in" && sha256sum ./*)
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s/opened.log\n' "$work" > "$work/bin/xdg-open"
printf '#!/bin/sh\nZENITY_STUB_PICK=$(cat %s/dialog/pick 2>/dev/null) ZENITY_STUB_LOG=%s/dialog/asked exec %s "$@"\n' \
  "$work" "$work" "$shared/tools/zenity-stub.sh" > "$work/dialog/zenity"
chmod +x "$work/bin/xdg-open" "$work/dialog/zenity"

# Only the two programs are built (the build folder is scripts/prepare.sh's).
[ -f "$root/build/release/build.ninja" ] || [ -f "$root/build/release/Makefile" ] ||
  bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }
cmake --build "$root/build/release" --target obscurio obscurio-cli > "$work/build.log" 2>&1 || fail "build"

start_x
export PATH=$work/dialog:$work/bin:$PATH

wid="" wx=0 wy=0 ww=0 wh=0
# Waits until the files named exist and are not growing (a save went through).
wait_files() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 4))); do
    local all=1 f
    for f in "$@"; do [ -s "$f" ] || all=0; done
    [ "$all" = 1 ] && return 0
    sleep 0.25
  done
  fail "missing: $*"
}
start() {
  start_window "$root/build/release/obscurio" "$@"
  say "window at $wx,$wy, ${ww}x$wh"
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.6; }
save_all_keys() {
  xdotool keydown ctrl; xdotool keydown shift; sleep 0.1
  xdotool key s; sleep 0.1
  xdotool keyup shift; xdotool keyup ctrl; sleep 0.5
}
# The face numbers obscurio-cli gives a file, in the order the faces panel shows them.
first_face() { "$cli" scan "$1" --json | python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["faces"][0]["track"])'; }
# Clicks row N of the list until the file is on the review (a row opens once
# its faces are found), up to 10 minutes.
open_row() {
  for _ in $(seq 300); do
    click $(row "$1")
    [ "$(title)" = "$2" ] && return 0
    sleep 1.4
  done
  fail "row $1 never opened \"$2\""
}
same() { cmp -s "$1" "$2" || fail "$1 differs from obscurio-cli's $2"; say "same bytes: $(basename "$1")"; }

# Places in the 1100 x 740 window at scale 1: the set's list rows (first row's
# middle, then one row every 62), the first face tile, the effects.
row() { echo "140 $((137 + 62 * $1))"; }
tile1="882 200" pixelate="222 701" blackbox="310 701"
show_in_folder="473 462"

say "1. Three photos named on the command line, Save all with Ctrl+Shift+S"
in=$work/in
start "$in/obama.jpg" "$in/two_people.jpg" "$in/32bit.png"
wait_title "obama.jpg — Obscurio"
sleep 2
shot 01-three-photos
echo "$work/out1" > "$work/dialog/pick"
for _ in $(seq 60); do
  save_all_keys
  [ -s "$work/out1/32bit-obscurio.png" ] && break
  sleep 2   # a file still being scanned is scanned first; a second press while saving does nothing
done
wait_files 120 "$work/out1/obama-obscurio.jpg" "$work/out1/two_people-obscurio.jpg" "$work/out1/32bit-obscurio.png"
sleep 1
shot 02-three-photos-saved
say "the folder dialog was asked: $(cat "$work/dialog/asked")"
stop
"$cli" hide "$in/obama.jpg" "$in/two_people.jpg" "$in/32bit.png" --out-dir "$work/cli1" > /dev/null 2>&1 || fail "obscurio-cli"
for f in obama-obscurio.jpg two_people-obscurio.jpg 32bit-obscurio.png; do same "$work/out1/$f" "$work/cli1/$f"; done

say "2. Six files from the open dialog's multiple choice"
printf '%s\n' "$in/obama.jpg" "$in/signing.mp4" "$in/truncated-nomoov.mp4" "$in/two_people.jpg" \
  "$in/hamilton.mp4" "$in/32bit.png" > "$work/dialog/pick"
start
sleep 1
click 549 467   # the home screen's open button
wait_title "obama.jpg — Obscurio"
sleep 1
shot 03-set-first-ready
say "the open dialog was asked: $(cat "$work/dialog/asked")"
click $tile1
click $pixelate
sleep 1
shot 04-first-photo-one-face-kept-pixelate
open_row 1 "signing.mp4 — Obscurio"
sleep 2
click $blackbox
sleep 2
shot 05-video-black-box-while-scanning
open_row 0 "obama.jpg — Obscurio"
sleep 1
shot 06-back-to-first-photo-choices-kept
# Save all once the list is done (the damaged file failed, the rest ready).
sleep 20
shot 07-list-scanned
echo "$work/out2" > "$work/dialog/pick"
save_all_keys
sleep 2
shot 08-saving-all
wait_files 300 "$work/out2/hamilton-obscurio.mp4" "$work/out2/32bit-obscurio.png"
sleep 2
shot 09-saved-all
click $show_in_folder
sleep 1
stop

say "3. The copies against obscurio-cli's with the same choices"
kept=$(first_face "$in/obama.jpg")
say "kept in obama.jpg: face $kept"
"$cli" hide "$in/obama.jpg" --keep "$kept" --effect pixelate --out-dir "$work/cli2" > /dev/null 2>&1 || fail "cli obama"
"$cli" hide "$in/signing.mp4" "$in/two_people.jpg" "$in/hamilton.mp4" "$in/32bit.png" --effect pixelate \
  --out-dir "$work/cli2" > /dev/null 2>&1 || fail "cli rest"
for f in obama-obscurio.jpg two_people-obscurio.jpg 32bit-obscurio.png hamilton-obscurio.mp4; do
  same "$work/out2/$f" "$work/cli2/$f"
done
"$cli" hide "$in/signing.mp4" --effect black --out-dir "$work/cli3" > /dev/null 2>&1 || fail "cli signing"
same "$work/out2/signing-obscurio.mp4" "$work/cli3/signing-obscurio.mp4"
[ ! -e "$work/out2/truncated-nomoov-obscurio.mp4" ] || fail "the damaged file has a copy"
ls "$work/out2" | grep -q '\.part$' && fail "a .part file stayed"
(cd "$work/in" && sha256sum ./*) | diff - <(echo "$sums") || fail "an original was changed"
say "originals unchanged (sha256)"
say "xdg-open was asked to open: $(cat "$work/opened.log")"
for t in 1.0 2.0; do ffmpeg -loglevel error -y -ss "$t" -i "$work/out2/signing-obscurio.mp4" -frames:v 1 "$shots/copy-signing-$t.png"; done
say "done; screenshots in $shots"
