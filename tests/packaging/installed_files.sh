#!/usr/bin/env bash
# What `cmake --install` puts in place is what a Debian desktop reads: the menu
# entry and the software centre's metadata pass Debian's own validators, the
# entry offers the five file types, the icon exists at every size, and the
# copyright file parses and defines every licence it names, and the manual page
# covers obscurio-cli's options.
#   installed_files.sh BUILD_DIR WEBSITE
set -euo pipefail
build=$1 website=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
share=$stage/usr/share

for program in obscurio obscurio-cli; do
  [ -x "$stage/usr/bin/$program" ] || fail "usr/bin/$program is not installed"
done

desktop=$share/applications/obscurio.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
if grep -E 'error|warning' <<<"$report"; then fail "desktop-file-validate complained"; fi
mime=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
[ "$mime" = "image/avif image/heic image/heif image/jpeg image/png image/webp video/mp4 video/quicktime video/x-m4v " ] || fail "MimeType lists: $mime"
grep -qx 'Exec=obscurio %f' "$desktop" || fail "the entry does not open the chosen file: $(grep ^Exec= "$desktop")"

metainfo=$share/metainfo/app.obscurio.Obscurio.metainfo.xml
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --strict "$stage" || fail "appstreamcli validate-tree"
grep -qF "<url type=\"homepage\">$website</url>" "$metainfo" || fail "the homepage is not the website setting $website"
screenshots=$(grep -c "<image type=\"source\"[^>]*>$website/screenshots/[a-z]*@1x.png</image>" "$metainfo" || true)
[ "$screenshots" -ge 1 ] || fail "no screenshot named by file under $website/screenshots/"

icon_name=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

/usr/bin/python3 - "$share/doc/obscurio/copyright" <<'EOF' || fail "the copyright file"
import re, sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as f:
    c = copyright.Copyright(f, strict=True)
defined = {p.license.synopsis for p in c.all_license_paragraphs()}
named = set()
for p in c.all_files_paragraphs():
    if p.license.text:
        defined.add(p.license.synopsis)
    else:
        named.update(n for n in re.split(r"\s*(?:,|\bor\b|\band\b|[()])\s*", p.license.synopsis) if n)
missing = named - defined
assert not missing, f"licences named without a text: {sorted(missing)}"
for component in ["*", "libsdl3/*", "imgui/*", "libstb/*", "highway/*", "fonts-inter/*", "yunet/*"]:
    assert any(component in p.files for p in c.all_files_paragraphs()), f"no paragraph for {component}"
assert c.find_files_paragraph("app/main.cpp").license.synopsis == "GPL-2+"
EOF
[ -s "$share/doc/obscurio/credits.txt" ] || fail "no credits"

# The manual page renders without a complaint and covers every option --help names.
manual=$share/man/man1/obscurio-cli.1.gz
[ -f "$manual" ] || fail "no manual page"
complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$complaints" ] || fail "man: $complaints"
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null)
for option in $("$stage/usr/bin/obscurio-cli" --help | grep -oE '(^|[ [])--?[a-z][a-z-]*' | tr -d ' [' | sort -u); do
  grep -qF -- "$option" <<<"$page" || fail "the manual page does not mention $option"
done
echo "installed files pass"
