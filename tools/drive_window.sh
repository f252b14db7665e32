#!/usr/bin/env bash
# Drives the real window the way a person would, under a real X server (Xvfb),
# with xdotool: types a photo's path into the in-window prompt (there is no
# file dialog here: no portal and no zenity), watches the progress, clicks a
# face visible, picks an effect, saves, opens the folder, is asked before a
# copy replaces a file, is refused the opened file; then starts again with a
# video named on the command line (as a file manager's "Open with" does) and
# saves it with one face kept. Leaves its screenshots and prints what it saw.
#
#   bash tools/drive_window.sh [DISPLAY_NUMBER]      (default 92)
#
# Needs, besides what scripts/run.sh installs: xdotool (apt-get install xdotool).
# Screenshots are taken with ffmpeg's x11grab. Opening the folder goes to a
# stand-in xdg-open that writes down the address it was given.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-92}
display=":$number"
work=/tmp/obscurio-drive-$number
shots=$root/build/release/screenshots/drive
command -v xdotool >/dev/null || { echo "drive_window: needs xdotool (apt-get install xdotool)" >&2; exit 2; }

say() { printf 'drive: %s\n' "$*"; }
fail() { printf 'drive: FAILED: %s\n' "$*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/in" "$work/bin" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png
cp "$shared/testdata/photos/two_people.jpg" "$shared/testdata/videos/hamilton-mp3.mp4" \
   "$shared/testdata/videos/notavideo.mp4" "$work/in/"
photo=$work/in/two_people.jpg video=$work/in/hamilton-mp3.mp4
photo_sum=$(sha256sum < "$photo") video_sum=$(sha256sum < "$video")
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s/opened.log\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }

Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime PATH=$work/bin:$PATH
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SDL_VIDEO_DRIVER SDL_RENDER_DRIVER

wid="" wx=0 wy=0
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1280x860 -i "$display" -frames:v 1 "$shots/$1.png"; say "screenshot $1.png"; }
# The colour of one pixel of the window, as rrggbb.
pixel() {
  ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$display+$((wx + $1)),$((wy + $2))" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'
}
# Waits until `test` succeeds, up to $2 seconds.
wait_for() {
  local what=$1 seconds=$2
  for _ in $(seq $((seconds * 5))); do eval "$3" && return 0; sleep 0.2; done
  fail "waited $seconds s for $what"
}
start() {
  bash "$root/scripts/run.sh" "$@" > "$work/app.log" 2>&1 &
  app=$!
  wait_for "the window" 120 'wid=$(xdotool search --name "Obscurio" 2>/dev/null | head -1); [ -n "$wid" ]'
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  wx=$X wy=$Y
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  say "window $wid at $wx,$wy, ${WIDTH}x$HEIGHT, titled \"$(xdotool getwindowname "$wid")\""
}
stop() { kill "$app"; wait "$app" 2>/dev/null || true; app=""; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.4; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
typed() { xdotool type --delay 8 "$1"; sleep 0.3; }
title() { xdotool getwindowname "$wid"; }
on_review() { [ "$(pixel 30 90)" = 171a1f ]; }  # the dark stage

# Places in a 1100 x 740 window at scale 1 (the window's size at start here).
tile1="758 200" pixelate="222 701" blackbox="310 701"
show_in_folder="473 442" back_to_faces="548 485"

say "1. A photo, typed into the prompt"
start
shot 01-home
key ctrl+o
shot 02-open-prompt
typed "$work/in/notavideo.mp4"; key Return
shot 03-refused-not-a-video
key Escape
key ctrl+o; typed "$photo"; key Return
say "title while scanning: \"$(title)\""
shot 04-progress-photo
wait_for "the review" 120 on_review
sleep 0.5
shot 05-review-photo
click $tile1
click $pixelate
shot 06-face-visible-pixelate
key ctrl+s
shot 07-save-prompt
key Return
wait_for "the copy" 120 '[ -f "$work/in/two_people-obscurio.jpg" ] && ! on_review'
sleep 0.5
shot 08-saved-photo
click $show_in_folder
click $back_to_faces
wait_for "the review again" 20 on_review
key ctrl+s; key Return
shot 09-replace-question
key Return
sleep 2
shot 10-saved-again
click $back_to_faces
wait_for "the review again" 20 on_review
key ctrl+s; key ctrl+a; typed "$photo"; key Return
shot 11-refused-the-original
key Escape
stop

say "2. A video named on the command line"
start "$video"
say "title: \"$(title)\""
shot 12-progress-video
wait_for "the review" 180 on_review
sleep 0.5
shot 13-review-video
click $tile1
click $blackbox
shot 14-face-visible-black-box
key ctrl+s
key Return
sleep 0.5
shot 15-saving-video
wait_for "the copy" 300 '[ -f "$work/in/hamilton-mp3-obscurio.mp4" ] && ! on_review'
sleep 0.5
shot 16-saved-video
click $show_in_folder
stop

say "3. What the files say"
[ "$(sha256sum < "$photo")" = "$photo_sum" ] || fail "the photo was changed"
[ "$(sha256sum < "$video")" = "$video_sum" ] || fail "the video was changed"
say "originals unchanged (sha256)"
ls -l "$work/in"
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
sound() { ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
say "source: $(frames "$video") frames, sound $(sound "$video"); copy: $(frames "$work/in/hamilton-mp3-obscurio.mp4") frames, sound $(sound "$work/in/hamilton-mp3-obscurio.mp4")"
[ "$(frames "$video")" = "$(frames "$work/in/hamilton-mp3-obscurio.mp4")" ] || fail "frame counts differ"
say "xdg-open was asked to open:"
sed 's/^/  /' "$work/opened.log"
[ "$(grep -c "^file://$work/in/\$" "$work/opened.log")" = 2 ] || fail "the folder was not opened twice"
say "done; screenshots in $shots"
