#!/usr/bin/env bash
# `cpack -G DEB` makes a package that holds exactly the installed files, whose
# dependencies come from what the programs link (FFmpeg and the X11 libraries
# SDL links, never SDL itself), and whose programs run without the build's
# SDL cache.
#   deb_package.sh BUILD_DIR VERSION WEBSITE
set -euo pipefail
build=$1 version=$2 website=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$out/obscurio_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$out")"

control() { dpkg-deb -f "$deb" "$1"; }
[ "$(control Package)" = obscurio ] || fail "Package: $(control Package)"
[ "$(control Version)" = "$version" ] || fail "Version: $(control Version)"
[ "$(control Architecture)" = "$arch" ] || fail "Architecture: $(control Architecture)"
[ "$(control Homepage)" = "$website" ] || fail "Homepage: $(control Homepage)"
[ "$(control Section)" = video ] || fail "Section: $(control Section)"
grep -q '<.*@.*>' <<<"$(control Maintainer)" || fail "Maintainer: $(control Maintainer)"
depends=$(control Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for needed in libc6 libstdc++6 libavcodec59 libavformat59 libx11-6 libwayland-client0; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
if grep -qi sdl <<<"$names"; then fail "Depends names SDL, which is inside the programs: $depends"; fi

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(sort <<EOF
./usr/bin/obscurio
./usr/bin/obscurio-cli
./usr/share/applications/obscurio.desktop
./usr/share/doc/obscurio/copyright
./usr/share/doc/obscurio/credits.txt
./usr/share/icons/hicolor/16x16/apps/obscurio.png
./usr/share/icons/hicolor/22x22/apps/obscurio.png
./usr/share/icons/hicolor/24x24/apps/obscurio.png
./usr/share/icons/hicolor/32x32/apps/obscurio.png
./usr/share/icons/hicolor/48x48/apps/obscurio.png
./usr/share/icons/hicolor/64x64/apps/obscurio.png
./usr/share/icons/hicolor/128x128/apps/obscurio.png
./usr/share/icons/hicolor/256x256/apps/obscurio.png
./usr/share/icons/hicolor/512x512/apps/obscurio.png
./usr/share/man/man1/obscurio-cli.1.gz
./usr/share/metainfo/app.obscurio.Obscurio.metainfo.xml
EOF
)
[ "$listed" = "$expected" ] || fail "the package holds:
$listed"

# The unpacked programs find every library on the system, with no search path into the build.
dpkg-deb -x "$deb" "$out/root"
for program in obscurio obscurio-cli; do
  binary=$out/root/usr/bin/$program
  if readelf -d "$binary" | grep -qE 'RPATH|RUNPATH'; then fail "$program keeps a library search path"; fi
  if ldd "$binary" | grep -E 'not found|SDL'; then fail "$program needs a library the system does not give"; fi
done
echo "package passes: Depends: $depends"
