#!/usr/bin/env bash
# The package's whole life on this machine, as a person on a Debian desktop
# lives it, printed as it happens: builds the .deb, installs it with apt, checks
# what a desktop reads (menu entry, "Open with" for the five file types, icon,
# software centre metadata), starts the installed program on a video the way a
# file manager's "Open with" does (GLib's launcher on the installed entry)
# under Xvfb, takes a screenshot, closes it, purges the package and shows that
# none of its files, menu entries or "Open with" registrations are left.
#
#   bash tools/package_round_trip.sh [DISPLAY_NUMBER [USER]]      (default 96)
#
# With USER (an ordinary account, best a fresh one), the program is started as
# that user, from their home folder; otherwise as whoever runs this, with an
# empty home folder of its own.
# Installing and purging go through sudo unless run as root. Refuses to start
# when an obscurio package is installed already, so it never removes one it did
# not install. Needs, besides the set-up: xdotool and xprop (x11-utils). The screenshot is
# build/release/screenshots/package/open-with.png.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
number=${1:-96}
user=${2:-}
display=":$number"
work=/tmp/obscurio-package-$number
shots=$root/build/release/screenshots/package
command -v xdotool >/dev/null && command -v xprop >/dev/null ||
  { echo "package_round_trip: needs xdotool and xprop (apt-get install xdotool x11-utils)" >&2; exit 2; }

step() { printf '\n$ %s\n' "$*" >&2; "$@"; }
say() { printf '\n# %s\n' "$*"; }
fail() { printf 'package_round_trip: FAILED: %s\n' "$*" >&2; exit 1; }
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
installed() { dpkg-query -W -f='${Status}' obscurio 2>/dev/null | grep -q 'install ok installed'; }

installed && fail "an obscurio package is installed already; remove it first"
rm -rf "$work" && mkdir -p "$work/home" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
home=$work/home
as_user() { env "$@"; }
if [ -n "$user" ]; then
  home=$(getent passwd "$user" | cut -d: -f6)
  [ -d "$home" ] || fail "no user $user with a home folder"
  as_root chown "$user:" "$work/runtime"
  as_user() { as_root runuser -u "$user" -- env "$@"; }
fi
video="$home/signing video.mp4"
if [ -n "$user" ]; then
  as_root install -o "$user" -m 644 "$shared/testdata/videos/signing.mp4" "$video"
else
  cp "$shared/testdata/videos/signing.mp4" "$video"
fi

say "build the package, as the README says"
bash "$root/scripts/prepare.sh" release > "$work/prepare.log" 2>&1 || { cat "$work/prepare.log"; fail "build"; }
rm -f "$root"/build/obscurio_*.deb
(cd "$root" && step cpack --config build/release/CPackConfig.cmake -B build | grep -E 'package:|generated')
deb=$(ls "$root"/build/obscurio_*.deb)
step dpkg-deb -f "$deb" Package Version Architecture Depends

Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
purged=""
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  # Never leave the package behind, whatever failed.
  if [ -z "$purged" ] && installed; then as_root apt-get purge -y -q obscurio > /dev/null 2>&1 || true; fi
}
trap cleanup EXIT

say "install it"
(cd "$root/build" && step as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "$deb")" |
  grep -vE 'Reading|Building|Get:|Fetched')
installed || fail "not installed"
step dpkg -L obscurio | tee "$work/files.txt"

say "what the desktop reads"
step desktop-file-validate /usr/share/applications/obscurio.desktop && echo "desktop entry: valid"
step appstreamcli validate --no-net /usr/share/metainfo/app.obscurio.Obscurio.metainfo.xml
step grep -E '^(Exec|Icon|MimeType)=' /usr/share/applications/obscurio.desktop
for type in video/mp4 video/quicktime video/x-m4v image/jpeg image/png; do
  offered=$(gio mime "$type" | sed -n '/^Registered applications:/,/^Recommended/p')
  grep -q obscurio.desktop <<<"$offered" || fail "\"Open with\" does not offer Obscurio for $type"
  echo "\"Open with\" for $type offers: $(grep -o '[^[:space:]]*\.desktop' <<<"$offered" | tr '\n' ' ')"
done
step ls /usr/share/icons/hicolor/48x48/apps/obscurio.png
command -v man >/dev/null && man -w obscurio-cli
step obscurio-cli --version

say "open a video with it, as a file manager's \"Open with\" does, as ${user:-a person with an empty home}"
for _ in $(seq 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SDL_VIDEO_DRIVER SDL_RENDER_DRIVER
step as_user HOME="$home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
  gio launch /usr/share/applications/obscurio.desktop "$video"
wid="" pid=""
# SDL makes short-lived windows while it starts; the one that stays visible is the program's.
for _ in $(seq 300); do
  wid=$(xdotool search --onlyvisible --class obscurio 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && pid=$(xdotool getwindowpid "$wid" 2>/dev/null || true)
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || fail "no window within a minute"
echo "window $wid of $(readlink "/proc/$pid/exe") (pid $pid, user $(ps -o user= -p "$pid")): $(tr '\0' ' ' < "/proc/$pid/cmdline")"
# The title names the file once it is open (in one of the two title
# properties at least); then time for the scan to reach the review.
title() { xprop -id "$wid" WM_NAME _NET_WM_NAME; }
name=$(basename "$video")
for _ in $(seq 150); do grep -qF "\"$name" <<<"$(title)" && break; sleep 0.2; done
echo "its title:"; title
grep -qF "\"$name" <<<"$(title)" || fail "the window did not open $name"
sleep 20
xdotool mousemove 0 0
ffmpeg -loglevel error -y -f x11grab -video_size 1280x860 -i "$display" -frames:v 1 "$shots/open-with.png"
echo "screenshot: $shots/open-with.png"
kill "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
pid=""
echo "what it wrote into $home:"
(cd "$home" && find . -mindepth 1 -newer "$video" | sort)

say "remove it"
step as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q obscurio | grep -vE 'Reading|Building'
purged=1
step dpkg -s obscurio || true
left=0 folders=()
while read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ]; then folders+=("$path"); elif [ -e "$path" ]; then echo "left behind: $path"; left=1; fi
done < "$work/files.txt"
# A folder stays while other packages own it too; one query for them all.
owned=$(dpkg-query -S "${folders[@]}" 2>/dev/null | sed 's/.*: //' | sort -u || true)
for folder in "${folders[@]}"; do
  grep -qxF "$folder" <<<"$owned" || { echo "left behind: $folder/"; left=1; }
done
shared_folders=${#folders[@]}
for type in video/mp4 image/jpeg; do
  if gio mime "$type" | grep -q obscurio.desktop; then echo "\"Open with\" still offers it for $type"; left=1; fi
done
if grep -rl obscurio /usr/share/applications/mimeinfo.cache 2>/dev/null; then left=1; fi
[ "$left" = 0 ] || fail "the package left things behind"
echo "of the $(wc -l < "$work/files.txt") paths the package listed, only $shared_folders folders other packages own remain;"
echo "no \"Open with\" entry names it"
