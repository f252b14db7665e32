#!/usr/bin/env bash
# Measures the video layer against the ffmpeg command line doing the same work on
# the same generated 1080p file, in one run, and prints wall and CPU seconds of each
# with their ratio. The machine is shared: the load average is printed with each figure.
#   tools/measure_video_io.sh BUILD_DIR [WORK_DIR] [presets|reading|writing|both]
# BUILD_DIR holds bench_video_read and bench_video_write (a Release build). WORK_DIR (default
# /tmp/obscurio-perf) receives perf-1080p30.mp4 and the outputs. The third argument
# picks one part: the libx264 presets compared (speed, size, quality), one half, or both
# halves (the default).
set -euo pipefail

BUILD=$(cd "${1:?usage: measure_video_io.sh BUILD_DIR [WORK_DIR] [presets|reading|writing|both]}" && pwd)
WORK=${2:-/tmp/obscurio-perf}
HERE=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${OBSCURIO_SHARED_DIR:-$HERE/../shared}
FF="ffmpeg -hide_banner -loglevel error -nostdin -y"
mkdir -p "$WORK"

# The 60 s, 8 Mbit/s 1080p file the videos README describes, made once.
make_input() {
    INPUT=$WORK/perf-1080p30.mp4
    [ -s "$INPUT" ] && return
    echo "making $INPUT (a few minutes)"
    $FF -stream_loop 5 -i "$SHARED/testdata/videos/hamilton.mp4" -t 60 \
        -vf "scale=1920:1080:flags=lanczos,fps=30" -c:v libx264 -preset medium -profile:v high -pix_fmt yuv420p \
        -b:v 8M -maxrate 10M -bufsize 16M -g 60 -c:a aac -b:a 128k -ar 44100 -ac 2 -movflags +faststart "$INPUT"
}

# Runs a command and sets WALL and CPU (user + system, children included) in seconds.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$WORK/time.txt" "$@" > "$WORK/last.log" 2>&1
    read -r WALL user sys < "$WORK/time.txt"
    CPU=$(echo "$user + $sys" | bc)
}

load() { cut -d' ' -f1 /proc/loadavg; }

ratio() { echo "scale=3; $1 / $2" | bc; }

# The copy's bit rate by the writer's rule, from what ffprobe reads of the source.
copy_bitrate() {
    ffprobe -v error -select_streams v:0 -show_entries stream=width,height,avg_frame_rate,bit_rate,codec_name \
        -of default=nw=1 "$1" | awk -F= '
        { v[$1] = $2 }
        END {
            split(v["avg_frame_rate"], r, "/"); fps = r[1] / r[2]; p = v["width"] * v["height"] * fps
            s = v["bit_rate"] + 0; base = s < 1 ? 0.1 * p : (v["codec_name"] == "hevc" ? s * 1.6 : s)
            if (base < 0.05 * p) base = 0.05 * p; if (base > 0.3 * p) base = 0.3 * p
            printf "%d\n", base
        }'
}

# libx264 presets at the copy's bit rate on the first 20 s: speed against size and quality
# (SSIM and PSNR of the luma against the source's decoded frames).
choose_preset() {
    local bitrate=$1 part=$WORK/preset-input.mp4
    $FF -i "$INPUT" -t 20 -c copy "$part"
    echo "== libx264 presets, 20 s of perf-1080p30.mp4 at $bitrate bit/s, High, no B-frames, GOP 60"
    printf "%-10s %8s %8s %8s %10s %8s %8s %6s\n" preset wall_s cpu_s fps size_kB ssim_y psnr_y load
    for preset in ultrafast superfast veryfast faster fast medium; do
        local out=$WORK/preset-$preset.mp4 before
        before=$(load)
        timed $FF -i "$part" -an -c:v libx264 -preset "$preset" -profile:v high -bf 0 -g 60 -b:v "$bitrate" "$out"
        local wall=$WALL cpu=$CPU
        local quality
        quality=$(ffmpeg -hide_banner -nostdin -i "$out" -i "$part" -lavfi \
            "[0:v]split[a][b];[1:v]split[c][d];[a][c]ssim;[b][d]psnr" -f null - 2>&1 |
            awk '/SSIM Y:/ { for (i = 1; i <= NF; i++) if ($i ~ /^Y:/) { split($i, s, ":"); ssim = s[2] } }
                 /PSNR y:/ { for (i = 1; i <= NF; i++) if ($i ~ /^y:/) { split($i, q, ":"); psnr = q[2] } }
                 END { print ssim, psnr }')
        printf "%-10s %8s %8s %8.1f %10d %8s %8s %6s\n" "$preset" "$wall" "$cpu" "$(echo "600 / $wall" | bc -l)" \
            $(( $(stat -c %s "$out") / 1024 )) $quality "$before"
    done
}

# writeVideo with a do-nothing frame callback against ffmpeg making the same copy:
# libx264 High, the same preset, GOP, bit rate, no B-frames, the sound copied.
measure_writing() {
    local bitrate preset gop=60
    bitrate=$(copy_bitrate "$INPUT")
    preset=$(grep -o 'kPreset = "[a-z]*"' "$HERE/media/ffmpeg_sink.cpp" | cut -d'"' -f2)
    echo "== writing perf-1080p30.mp4 (1800 frames): $bitrate bit/s, preset $preset, GOP $gop"
    local before=$(load)
    timed $FF -i "$INPUT" -map 0:v:0 -map 0:a:0 -c:v libx264 -preset "$preset" -profile:v high -bf 0 -g $gop \
        -b:v "$bitrate" -c:a copy "$WORK/ffmpeg-copy.mp4"
    local ffWall=$WALL ffCpu=$CPU
    echo "ffmpeg:     wall $ffWall s  cpu $ffCpu s  (load before $before)"
    before=$(load)
    timed env OBSCURIO_BENCH_VIDEO="$INPUT" "$BUILD/bench_video_write"
    local ourWall=$WALL ourCpu=$CPU
    echo "writeVideo: wall $ourWall s  cpu $ourCpu s  (load before $before)"
    grep -E "writeVideoNoopCallback" "$WORK/last.log" || cat "$WORK/last.log"
    echo "writing ratio (writeVideo / ffmpeg): wall $(ratio "$ourWall" "$ffWall")  cpu $(ratio "$ourCpu" "$ffCpu")"
}

# read over every frame against ffmpeg decoding the same file to nothing: first the
# command as usually written (video and sound), then video only, the same work as read.
measure_reading() {
    echo "== reading perf-1080p30.mp4 (1800 frames)"
    local before=$(load)
    timed $FF -i "$INPUT" -f null -
    local ffWall=$WALL ffCpu=$CPU
    echo "ffmpeg -f null:     wall $ffWall s  cpu $ffCpu s  (load before $before)"
    before=$(load)
    timed $FF -i "$INPUT" -an -f null -
    local anWall=$WALL anCpu=$CPU
    echo "ffmpeg -an -f null: wall $anWall s  cpu $anCpu s  (load before $before)"
    before=$(load)
    timed env OBSCURIO_BENCH_VIDEO="$INPUT" "$BUILD/bench_video_read"
    local ourWall=$WALL ourCpu=$CPU
    echo "read:               wall $ourWall s  cpu $ourCpu s  (load before $before)"
    grep -E "readEveryFrame" "$WORK/last.log" || cat "$WORK/last.log"
    echo "reading ratio (read / ffmpeg -f null): wall $(ratio "$ourWall" "$ffWall")  cpu $(ratio "$ourCpu" "$ffCpu")"
    echo "reading ratio (read / ffmpeg -an):     wall $(ratio "$ourWall" "$anWall")  cpu $(ratio "$ourCpu" "$anCpu")"
}

make_input
case "${3:-both}" in
    presets) choose_preset "$(copy_bitrate "$INPUT")" ;;
    reading) measure_reading ;;
    writing) measure_writing ;;
    both) measure_reading; measure_writing ;;
    *) echo "unknown part '$3': presets, reading, writing or both" >&2; exit 2 ;;
esac
