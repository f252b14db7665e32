#!/usr/bin/env bash
# Copies of videos in every colour a phone or camera records, each against ffmpeg
# doing the same decode and encode (the copy's encoder, preset, bit rate, no
# B-frames, key-frame distance of two seconds). For each fixture (2 s of ffmpeg's
# testsrc2): the colour description of source and copy, the copy's PSNR (no faces,
# so nothing is hidden), and the save's wall and CPU seconds (hide's own report) next
# to ffmpeg's. Run it on a quiet machine.
#   bash tools/measure_colour_copies.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
work=${WORK:-/tmp/obscurio-colour-copies}
mkdir -p "$work" && cd "$work"
src="-f lavfi -i testsrc2=size=640x360:rate=30:duration=2"
light="master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400"
declare -A make=(
  [hlg]="-vf format=yuv420p10le -c:v libx265 -tag:v hvc1 -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -x265-params log-level=error:$light"
  [pq]="-vf format=yuv420p10le -c:v libx265 -tag:v hvc1 -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -x265-params log-level=error:$light"
  [bt601]="-vf scale=352:288,setsar=12/11,format=yuv420p -c:v libx264 -color_primaries bt470bg -color_trc smpte170m -colorspace bt470bg"
  [fullrange]="-vf scale=out_range=full,format=yuvj420p -c:v libx264 -color_range pc -color_primaries bt709 -color_trc bt709 -colorspace bt709"
  [sdr10]="-vf format=yuv420p10le -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709"
  [anamorphic]="-vf scale=360:240,setsar=32/27,format=yuv420p -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709"
)
describe() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,color_range,color_space,color_transfer,color_primaries,sample_aspect_ratio -of csv=p=0 "$1"; }
timed() { /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" > /dev/null 2>&1; awk '{printf "%.2f %.2f", $1, $2 + $3}' "$work/time.txt"; }
echo "machine: $(nproc) CPUs, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-11s %-58s %-58s %7s %17s %17s\n' fixture source copy "PSNR" "save wall/CPU s" "ffmpeg wall/CPU s"
for f in hlg pq bt601 fullrange sdr10 anamorphic; do
  [[ -s src-$f.mp4 ]] || ffmpeg -v error -nostdin -y $src -preset medium ${make[$f]} src-$f.mp4
  read -r save_wall save_cpu <<< "$("$build/obscurio-cli" hide src-$f.mp4 -o copy-$f.mp4 --json 2>/dev/null |
    python3 -c 'import json, sys; j = json.loads(sys.stdin.readline()); print(j["seconds"], j["cpuSeconds"])')"
  pix=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 src-$f.mp4)
  psnr=$(ffmpeg -nostdin -i copy-$f.mp4 -i src-$f.mp4 -lavfi "[0:v]format=$pix[a];[1:v]format=$pix[b];[a][b]psnr" -f null - 2>&1 | grep -o "average:[0-9.inf]*" | cut -d: -f2)
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 copy-$f.mp4)
  if [[ $(describe copy-$f.mp4 | cut -d, -f1) == hevc ]]; then
    enc=(-c:v libx265 -preset veryfast -pix_fmt yuv420p10le -x265-params log-level=error:bframes=0:profile=main10)
  else
    enc=(-c:v libx264 -preset veryfast -profile:v high -bf 0)
  fi
  read -r e_wall e_cpu <<< "$(timed ffmpeg -v error -nostdin -y -i src-$f.mp4 "${enc[@]}" -b:v "$rate" -g 60 -c:a copy ff-$f.mp4)"
  printf '%-11s %-58s %-58s %7.2f %8.2f/%-8.2f %8.2f/%-8.2f\n' "$f" "$(describe src-$f.mp4)" "$(describe copy-$f.mp4)" \
    "$psnr" "$save_wall" "$save_cpu" "$e_wall" "$e_cpu"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
