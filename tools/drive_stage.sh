#!/usr/bin/env bash
# Drives the stage of the real window the way a person would, under a real X
# server (Xvfb), with xdotool. The video shows one person twice: upright on the
# left (the scan finds that face) and, out of focus, lying on their side on
# the right (the scan misses that one in about half the frames). The drive plays, pauses and scrubs with the found face
# pixelated, draws a box over the missed face, watches it being followed and
# then moving with the face, draws a second box and stops its follow, deletes
# that box, and saves with black boxes. Then it reads the copy back: the missed
# face must be black in every frame, while a copy made by obscurio-cli from the
# same file (no drawn box) leaves it showing in many frames.
#
#   bash tools/drive_stage.sh [DISPLAY_NUMBER]      (default 93)
#
# Needs, besides what scripts/run.sh installs: xdotool and Xvfb. Screenshots
# are taken with ffmpeg's x11grab into build/release/screenshots/stage.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-93}
display=":$number"
work=/tmp/obscurio-stage-$number
shots=$root/build/release/screenshots/stage
command -v xdotool >/dev/null || { echo "drive_stage: needs xdotool (apt-get install xdotool)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "drive_stage: needs Xvfb (apt-get install xvfb)" >&2; exit 2; }

say() { printf 'drive: %s\n' "$*"; }
fail() { printf 'drive: FAILED: %s\n' "$*" >&2; exit 1; }
source "$root/tools/x_session.sh"

rm -rf "$work" && mkdir -p "$work/in" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
rm -f "$shots"/*.png

# 7.7 s without a cut: the signer forwards, backwards and forwards again; the
# left half upright at 480 x 360, the right half the same picture turned a
# quarter to the left at 270 x 360 and blurred as if out of focus (sharp, the
# scan finds it in every frame now that it also looks a quarter turn each way).
video=$work/in/two-signers.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$shared/testdata/videos/signing.mp4" -filter_complex \
  "[0:v]fps=30,split=3[s0][s1][s2];[s1]reverse[r1];[s0][r1][s2]concat=n=3:v=1:a=0,split=2[u][w];\
[u]scale=480:360[a];[w]transpose=2,scale=270:360,gblur=sigma=10[b];[a][b]hstack=inputs=2,format=yuv420p[v]" \
  -map "[v]" -c:v libx264 -preset veryfast -crf 20 -g 60 -an -movflags +faststart "$video"
video_sum=$(sha256sum < "$video")

bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }

start_x

wid="" wx=0 wy=0
# The colour of one pixel of the window, as rrggbb.
pixel() {
  ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$display+$((wx + $1)),$((wy + $2))" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'
}
wait_for() {
  local what=$1 seconds=$2
  for _ in $(seq $((seconds * 5))); do eval "$3" && return 0; sleep 0.2; done
  fail "waited $seconds s for $what"
}

# Places in the 1100 x 740 window at scale 1 (its size when it starts here).
# The stage is x 20 to 664, y 64 to 610; the 750 x 360 picture fills its width:
# scale 644 / 750, top at y 182.
pic() { awk -v x="$1" -v y="$2" 'BEGIN { k = 644 / 750; printf "%d %d", 20 + x * k + 0.5, 182 + y * k + 0.5 }'; }
play_centre="40 644"                         # the play button: white triangle paused, blue between the bars playing
timeline_left=76 timeline_width=496 timeline_y=644
draw_button="881 627" pixelate="222 701" blackbox="310 701"
save_edge="940 702"                          # inside "Save video…", clear of its label
stop_button="434 572"                        # "Stop" on the following pill
on_review() { [ "$(pixel 30 90)" = 171a1f ]; }
paused() { [ "$(pixel $play_centre)" = ffffff ]; }
timeline_at() { awk -v f="$1" -v l=$timeline_left -v w=$timeline_width 'BEGIN { printf "%d", l + f * w }'; }
press() { xdotool mousemove --window "$wid" $* mousedown 1; sleep 0.2; }
move() { xdotool mousemove --window "$wid" $1; sleep 0.2; }
release() { xdotool mouseup 1; sleep 0.3; }
click() { xdotool mousemove --window "$wid" $* click 1; sleep 0.4; }
scrub_to() {  # fraction of the timeline: press on the knob's track, drag, let go
  press "$(timeline_at 0.5) $timeline_y"; move "$(timeline_at "$1") $timeline_y"; release
}

say "1. The video named on the command line, as README's run command takes it"
start_window bash "$root/scripts/run.sh" "$video"
[ "$ww" = 1100 ] && [ "$wh" = 740 ] || fail "the window is ${ww}x$wh; the places below are for 1100x740"
wait_for "the review" 240 on_review
sleep 1
idle_save=$(pixel $save_edge)
shot 01-review

say "2. Play, pause and scrub with the found face pixelated"
click $pixelate
key space
wait_for "playing" 10 '! paused'
sleep 1
shot 02-playing
key space
wait_for "paused" 10 paused
shot 03-paused
press "$(timeline_at 0.3) $timeline_y"
move "$(timeline_at 0.45) $timeline_y"
move "$(timeline_at 0.6) $timeline_y"
sleep 0.5
shot 04-scrubbing
release
paused || fail "scrubbing a paused video started it"
scrub_to 0
sleep 0.5
shot 05-at-the-start

say "3. A box over the face the scan missed, followed"
click $draw_button
move "$(pic 420 120)"
shot 06-drawing-mode
press "$(pic 505 145)"
move "$(pic 540 180)"
move "$(pic 575 210)"
shot 07-dragging
release
shot 08-following
wait_for "the follow to end" 120 '[ "$(pixel $save_edge)" = "$idle_save" ]'
sleep 0.5
shot 09-followed
say "watching the box move with the face"
key space
wait_for "playing" 10 '! paused'
for i in 1 2 3; do sleep 0.8; shot "10-playing-$i"; done
key space
wait_for "paused" 10 paused
scrub_to 0.7
sleep 0.5
shot 11-scrubbed-with-the-box

say "4. A second box, its follow stopped, then deleted"
click $draw_button
press "$(pic 560 285)"
move "$(pic 620 320)"
move "$(pic 690 352)"
release
if [ "$(pixel $save_edge)" != "$idle_save" ]; then
  click $stop_button
  say "Stop pressed while the second box was being followed"
else
  say "the second box's follow had already ended when Stop could be pressed"
fi
wait_for "the follow to end" 60 '[ "$(pixel $save_edge)" = "$idle_save" ]'
sleep 0.5
shot 12-second-box-stopped
key Delete
sleep 0.5
shot 13-second-box-deleted

say "5. Black boxes, saved"
click $blackbox
scrub_to 0.2
sleep 0.5
shot 14-black-box
copy=$work/in/two-signers-obscurio.mp4
key ctrl+s
shot 15-save-prompt
key Return
wait_for "the copy" 300 '[ -f "$copy" ] && ! on_review'
sleep 0.5
shot 16-saved
kill "$app"; wait "$app" 2>/dev/null || true; app=""

say "6. What the copy says"
[ "$(sha256sum < "$video")" = "$video_sum" ] || fail "the video was changed"
say "original unchanged (sha256)"
bare=$work/without-box.mp4
"$root/build/release/obscurio-cli" hide "$video" -o "$bare" --effect black > "$work/cli.log" 2>&1 ||
  { cat "$work/cli.log"; fail "obscurio-cli hide"; }
# The mean luma of the middle of the missed face (picture 526..554 x 164..190),
# one number per frame.
middle() {
  ffmpeg -loglevel error -nostdin -i "$1" -vf "crop=28:26:526:164,format=gray,scale=1:1:flags=area" \
    -f rawvideo - | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$'
}
paste <(middle "$video") <(middle "$copy") <(middle "$bare") > "$work/middle.txt"
frames=$(wc -l < "$work/middle.txt")
[ "$frames" = 231 ] || fail "the copy has $frames frames, the source 231"
read -r shown_src black_copy black_bare < <(awk '{ s += $1 > 60; c += $2 < 30; b += $3 < 30 } END { print s, c, b }' \
  "$work/middle.txt")
say "frames: $frames; the missed face shows in $shown_src of the source, is black in $black_copy of the copy" \
    "and in $black_bare of a copy made without the drawn box"
[ "$shown_src" = "$frames" ] || fail "the face is not in every source frame; the check would prove nothing"
[ "$black_copy" = "$frames" ] || fail "the drawn box leaves the face showing in $((frames - black_copy)) frames"
# The scan finds the blurred face in some frames, so a copy without the
# box hides it in part of the frames; the box must add the rest.
[ $((frames - black_bare)) -ge $((frames / 4)) ] || fail "the face is mostly hidden without the drawn box; the check proves little"
for t in 0.5 3.8 7.0; do
  ffmpeg -loglevel error -nostdin -y -ss "$t" -i "$copy" -frames:v 1 "$shots/copy-at-${t}s.png"
done
say "done; screenshots and frames of the copy in $shots"
