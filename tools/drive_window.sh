#!/usr/bin/env bash
# Drives the real window the way a person would, under a real X server (Xvfb),
# with xdotool, started through the README's run command (scripts/run.sh):
#   1. no file dialog at all (no portal, no zenity): Ctrl+O opens the in-window
#      prompt; a text file named .mp4 is refused; a video's scan is cancelled;
#      a photo's path is typed, its progress shown, one face clicked visible,
#      Pixelate chosen, the copy saved from the save prompt, its folder opened;
#      the same name again asks before replacing (Escape keeps the file, Enter
#      replaces); typing the opened photo's own path is refused;
#   2. a video named on the command line (as a file manager's "Open with"
#      does): one face kept, Black box, saved, its folder opened;
#   3. the system dialog (a zenity stand-in that answers what the script
#      writes into a file): the open button picks the photo, saving over the
#      opened photo is refused, a cancelled save dialog does nothing, a new
#      name saves straight away (the dialog has asked about replacing).
# Then checks that the originals are byte for byte as they were, that the video
# copy has the source's frame count and sound, and leaves frames of the copies
# beside the screenshots.
#
#   bash tools/drive_window.sh [DISPLAY_NUMBER]      (default 92)
#
# Needs, besides what scripts/run.sh installs: xdotool, Xvfb and xprop (Debian
# packages xdotool, xvfb and x11-utils) and python3. Screenshots are taken with ffmpeg's x11grab.
# Opening the folder goes to a stand-in xdg-open that writes down the address
# it was given. Dropping files is left to the window tests (they send SDL's own
# drop events); xdotool cannot act as a drag source.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-92}
display=":$number"
work=/tmp/obscurio-drive-$number
shots=$root/build/release/screenshots/drive
for tool in xdotool Xvfb xprop python3 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "drive_window: needs $tool" >&2; exit 2; }
done

say() { printf 'drive: %s\n' "$*"; }
fail() { printf 'drive: FAILED: %s\n' "$*" >&2; shot "zz-failed" || true; exit 1; }
source "$root/tools/x_session.sh"

rm -rf "$work" && mkdir -p "$work/in" "$work/out" "$work/bin" "$work/dialog" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png
cp "$shared/testdata/photos/two_people.jpg" "$shared/testdata/videos/hamilton-mp3.mp4" \
   "$shared/testdata/videos/notavideo.mp4" "$work/in/"
# Two minutes of hamilton.mp4 over and over: a scan long enough to be cancelled
# however fast the machine finds faces.
ffmpeg -hide_banner -loglevel error -nostdin -stream_loop 11 -i "$shared/testdata/videos/hamilton.mp4" -c copy "$work/in/long.mp4"
photo=$work/in/two_people.jpg video=$work/in/hamilton-mp3.mp4 long=$work/in/long.mp4
sums=$(cd "$work/in" && sha256sum two_people.jpg hamilton-mp3.mp4 long.mp4 notavideo.mp4)
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s/opened.log\n' "$work" > "$work/bin/xdg-open"
# The dialog stand-in, used in round 3 only: answers what $work/dialog/pick
# holds (nothing: the user cancelled) and logs how it was asked.
printf '#!/bin/sh\nZENITY_STUB_PICK=$(cat %s/dialog/pick 2>/dev/null) ZENITY_STUB_LOG=%s/dialog/asked exec %s "$@"\n' \
  "$work" "$work" "$shared/tools/zenity-stub.sh" > "$work/dialog/zenity"
chmod +x "$work/bin/xdg-open" "$work/dialog/zenity"

bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }

start_x
export PATH=$work/bin:$PATH

wid="" wx=0 wy=0 ww=0 wh=0
# Which of the look's colours the window shows now, as words: stage (the
# review's picture area), dimmed (a prompt or question over the window), error
# (the error card's mark), saved (the success disc), track (a progress bar).
seen() {
  ffmpeg -loglevel error -f x11grab -video_size "${ww}x$wh" -i "$display+$wx,$wy" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | python3 -c '
import sys
data = sys.stdin.buffer.read()
w = int(sys.argv[1])
count = {}
for i in range(0, len(data), 3):
    p = data[i:i + 3]
    count[p] = count.get(p, 0) + 1
def shown(hex):  # more than the odd blended edge pixel
    return count.get(bytes.fromhex(hex), 0) > 30
words = []
if shown("171a1f"): words.append("stage")
if data[(300 * w + 5) * 3:(300 * w + 5) * 3 + 3] != bytes.fromhex("f5f6f8"): words.append("dimmed")
if shown("c42b2b"): words.append("error")
if shown("e2f4e9") and not shown("171a1f"): words.append("saved")
if shown("e5e8ed"): words.append("track")
print(" ".join(words))' "$ww"
}
# Waits until the window shows exactly the words given (see seen), up to $2 s.
wait_seen() {
  local want=$1 seconds=$2 now="" until=$((SECONDS + $2))
  while [ "$SECONDS" -le "$until" ]; do
    now=$(seen)
    [ "$now" = "$want" ] && return 0
    sleep 0.25
  done
  fail "waited $seconds s for \"$want\", the window shows \"$now\""
}
wait_file() { for _ in $(seq $(($2 * 4))); do [ -s "$1" ] && return 0; sleep 0.25; done; fail "no $1"; }
start() {
  start_window bash "$root/scripts/run.sh" "$@"
  say "window at $wx,$wy, ${ww}x$wh, titled \"$(title)\""
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.5; }

# Places in the 1100 x 740 window at scale 1 (its size at start here).
open_button="549 467" cancel_scan="549 428" tile1="758 200" pixelate="222 701" blackbox="310 701"
show_in_folder="473 442" back_to_faces="548 488"
photo_title="two_people.jpg — Obscurio"

say "1. No file dialog: the in-window prompt"
start
wait_seen "" 30
shot 01-home
key ctrl+o
wait_seen "dimmed" 20
shot 02-open-prompt
key Escape
wait_seen "" 20
say "Escape closed the prompt"
key ctrl+o; wait_seen "dimmed" 20
typed "$work/in/notavideo.mp4"; key Return
wait_seen "error" 20
shot 03-refused-not-a-video
key Escape
wait_seen "" 20
key ctrl+o; wait_seen "dimmed" 20
typed "$long"; key Return
wait_seen "track" 60
shot 04-progress-video
click $cancel_scan
wait_seen "" 60
wait_title "Obscurio"
say "Cancel while finding faces: back home, no message"
key ctrl+o; wait_seen "dimmed" 20
typed "$photo   "; key Return   # trailing spaces are not part of the path
wait_title "$photo_title"
say "title while open: \"$(title)\""
wait_seen "stage" 120
shot 05-review-photo
click $tile1
click $pixelate
shot 06-face-visible-pixelate
key ctrl+s
wait_seen "dimmed" 20
shot 07-save-prompt
key Return
wait_seen "saved" 120
wait_file "$work/in/two_people-obscurio.jpg" 10
shot 08-saved-photo
click $show_in_folder
wait_file "$work/opened.log" 20
click $back_to_faces
wait_seen "stage" 20
key ctrl+s; wait_seen "dimmed" 20; key Return
sleep 1
shot 09-replace-question
key Escape
wait_seen "stage" 20
say "Escape kept the existing copy"
key ctrl+s; wait_seen "dimmed" 20; key Return; sleep 1; key Return
wait_seen "saved" 120
shot 10-saved-again
click $back_to_faces
wait_seen "stage" 20
key ctrl+s; wait_seen "dimmed" 20
key ctrl+a; typed "$photo"; key Return
wait_seen "error" 20
shot 11-refused-the-original
key Escape
wait_seen "stage" 20
stop

say "2. A video named on the command line"
start "$video"
wait_title "hamilton-mp3.mp4 — Obscurio"
shot 12-progress-video
wait_seen "stage" 180
sleep 1
shot 13-review-video
click $tile1
click $blackbox
sleep 1
shot 14-face-visible-black-box
key ctrl+s; wait_seen "dimmed" 20; key Return
sleep 0.5
shot 15-saving-video
wait_seen "saved" 300
wait_file "$work/in/hamilton-mp3-obscurio.mp4" 10
shot 16-saved-video
click $show_in_folder
sleep 1
stop

say "3. The system dialog (the zenity stand-in)"
PATH=$work/dialog:$PATH
echo "$photo" > "$work/dialog/pick"
start
wait_seen "" 30
click $open_button
wait_seen "stage" 120
say "the open dialog was asked: $(cat "$work/dialog/asked")"
key ctrl+s   # the dialog answers the opened photo itself
wait_seen "error" 20
say "the save dialog was asked: $(cat "$work/dialog/asked")"
shot 17-dialog-refused-the-original
key Escape
wait_seen "stage" 20
: > "$work/dialog/pick"
key ctrl+s
sleep 2
wait_seen "stage" 20
say "a cancelled save dialog left the review as it was"
echo "$work/out/from the dialog" > "$work/dialog/pick"
key ctrl+s
wait_seen "saved" 120
shot 18-saved-from-dialog
stop

say "4. What the files say"
(cd "$work/in" && sha256sum two_people.jpg hamilton-mp3.mp4 long.mp4 notavideo.mp4) | diff - <(echo "$sums") \
  || fail "an original was changed"
say "originals unchanged (sha256)"
ls -l "$work/in" "$work/out" | sed 's/^/  /'
copy=$work/in/hamilton-mp3-obscurio.mp4
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
sound() { ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
say "source: $(frames "$video") frames, sound $(sound "$video"); copy: $(frames "$copy") frames, sound $(sound "$copy")"
[ "$(frames "$video")" = "$(frames "$copy")" ] || fail "frame counts differ"
[ -n "$(sound "$copy")" ] || fail "the copy has no sound"
for t in 0.5 1.5 2.5 3.5; do
  ffmpeg -loglevel error -y -ss "$t" -i "$copy" -frames:v 1 "$shots/copy-frame-$t.png"
done
cp "$work/in/two_people-obscurio.jpg" "$shots/copy-photo.jpg"
say "frames of the copy: copy-frame-*.png; the photo copy: copy-photo.jpg"
[ -s "$work/out/from the dialog.jpg" ] || fail "the dialog's name did not get its .jpg"
say "xdg-open was asked to open:"
sed 's/^/  /' "$work/opened.log"
[ "$(grep -c "^file://$work/in/\$" "$work/opened.log")" = 2 ] || fail "the folder was not opened twice"
say "done; screenshots in $shots"
