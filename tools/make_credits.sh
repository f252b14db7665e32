#!/usr/bin/env bash
# Writes assets/credits.txt: what each component compiled into or linked by
# Obscurio is, who made it, the exact Debian source it came from with a
# checksum, its licence and where it is used; then the full licence texts as
# Debian ships them. Run on the build machine after scripts/prepare.sh, with the
# SDL and Dear ImGui versions it named when they are not the pinned ones:
#   bash tools/make_credits.sh [SDL_VERSION IMGUI_VERSION] > assets/credits.txt
set -euo pipefail
cache=${OBSCURIO_DEPS_CACHE:-$HOME/.cache/obscurio-deps}
src=$cache/src

version() { dpkg-query -W -f='${Version}' "$1"; }
deb_sha() { apt-cache show "$1=$(version "$1")" 2>/dev/null | awk '/^SHA256:/ {print $2; exit}'; }
dsc_sha() { awk -v f="$2" '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3==f {print $1}' "$src/$1"; }
# A Debian package's copyright file, or one from an unpacked debian/ tarball.
copyright() { cat "/usr/share/doc/$1/copyright"; }
debian_copyright() { tar -xOf "$src/$1" debian/copyright; }
rule() { printf '\n%s\n%s\n\n' "$1" "$(printf '%*s' "${#1}" '' | tr ' ' '=')"; }

# The suite a source version came from, as apt-cache knows it.
suite() { apt-cache madison "$1" 2>/dev/null | awk -v v="$2" '$3==v && /Sources/ {split($6, s, "/"); print s[1]; exit}'; }

sdl=${1:-3.2.10+ds-1}
imgui=${2:-1.92.2b+ds-1}
sdl_up=${sdl%-*} imgui_up=${imgui%-*}
sdl_sha=$(dsc_sha "libsdl3_$sdl.dsc" "libsdl3_$sdl_up.orig.tar.xz")
imgui_sha=$(dsc_sha "imgui_$imgui.dsc" "imgui_$imgui_up.orig.tar.xz")
ffmpeg=$(version libavcodec59)

cat <<EOF
Obscurio is built from the open-source components below. Each entry says what
the component is, who made it, the exact source it was taken from, its licence
and where Obscurio uses it. The full licence texts follow the list.

SDL 3 (Simple DirectMedia Layer) ${sdl_up%+ds}
  What: a library for windows, drawing, input and other system services.
  Made by: Sam Lantinga and the SDL contributors.
  Source: Debian source package libsdl3, version $sdl ($(suite libsdl3 "$sdl"));
    libsdl3_$sdl_up.orig.tar.xz, SHA-256 $sdl_sha.
    Built from that source by Obscurio's set-up and linked into the program
    as a static library.
  Licence: zlib. SDL carries code of others under permissive licences (Khronos
    headers, hidapi, the Sun math library, yuv2rgb, and more); its copyright
    file below lists each one with its licence.
  Used for: the window, the renderer and textures, keyboard, mouse and dropped
    files, the open and save dialogs, message boxes and opening links.

Dear ImGui ${imgui_up%+ds}
  What: an immediate-mode graphical user interface library.
  Made by: Omar Cornut and the Dear ImGui contributors.
  Source: Debian source package imgui, version $imgui ($(suite imgui "$imgui"));
    imgui_$imgui_up.orig.tar.xz, SHA-256 $imgui_sha.
    Its core and its SDL 3 platform and SDL renderer backends are compiled
    into Obscurio.
  Licence: MIT (Expat). It carries stb_truetype, stb_rect_pack and
    stb_textedit by Sean Barrett (public domain or MIT).
  Used for: drawing every screen, the text field and the fonts.

stb_image and stb_image_write
  What: single-file libraries that decode and encode pictures.
  Made by: Sean Barrett and contributors.
  Source: Debian source package libstb, version $(version libstb-dev) (bookworm);
    headers from the binary package libstb-dev, SHA-256 $(deb_sha libstb-dev).
    Compiled into Obscurio with only the JPEG and PNG decoders.
  Licence: MIT (Expat) or public domain, at your choice.
  Used for: reading JPEG and PNG photos and the logo, and writing the copies.

Highway 1.0.3
  What: a C++ library of portable SIMD (vector) operations.
  Made by: Google LLC and the Highway contributors.
  Source: Debian source package highway, version $(version libhwy-dev) (bookworm);
    binary packages libhwy-dev, SHA-256 $(deb_sha libhwy-dev), and libhwy1,
    SHA-256 $(deb_sha libhwy1).
  Licence: Apache License 2.0.
  Used for: the vector arithmetic of the face detection network.

FFmpeg 5.1 (libavformat, libavcodec, libavutil, libswscale, libswresample)
  What: libraries that read, decode, encode and write audio and video.
  Made by: the FFmpeg developers.
  Source: Debian source package ffmpeg, version $ffmpeg (bookworm);
    binary packages libavcodec59, SHA-256 $(deb_sha libavcodec59);
    libavformat59, SHA-256 $(deb_sha libavformat59);
    libavutil57, SHA-256 $(deb_sha libavutil57);
    libswscale6, SHA-256 $(deb_sha libswscale6);
    libswresample4, SHA-256 $(deb_sha libswresample4). Linked as shared libraries.
  Licence: most of FFmpeg is under the GNU LGPL 2.1 or later, but Debian builds
    it with its GPL parts and links libavcodec with libx264, so these libraries
    as used here are under the GNU GPL version 2 or later.
  Used for: reading videos and writing the saved copies (H.264 video, AAC sound).

x264 (core 164)
  What: an H.264 video encoder.
  Made by: the x264 project (VideoLAN): Laurent Aimar, Loren Merritt, Fiona
    Glaser, Anton Mitrofanov, Henrik Gramner and others.
  Source: Debian source package x264, version $(version libx264-164) (bookworm);
    binary package libx264-164, SHA-256 $(deb_sha libx264-164).
    Reached through libavcodec, which links it.
  Licence: GNU GPL version 2 or later.
  Used for: encoding the video of saved copies.

libcurl 7.88.1
  What: a client library for transferring data with URLs.
  Made by: Daniel Stenberg and the curl contributors.
  Source: Debian source package curl, version $(version libcurl4) (bookworm);
    binary package libcurl4, SHA-256 $(deb_sha libcurl4). It uses OpenSSL
    $(version libssl3) (Debian package libssl3; Apache License 2.0) for HTTPS.
  Licence: the curl licence (an MIT-style licence).
  Used for: the once-a-day usage event.

Inter typeface, Regular and SemiBold
  What: a typeface for computer screens.
  Made by: Rasmus Andersson and the Inter Project Authors.
  Source: Debian source package fonts-inter, version $(version fonts-inter) (bookworm);
    binary package fonts-inter, SHA-256 $(deb_sha fonts-inter).
    Inter-Regular.otf and Inter-SemiBold.otf are compiled into Obscurio.
  Licence: SIL Open Font License 1.1.
  Used for: all text of the interface.

YuNet face detection model
  What: the trained weights of a small convolutional network that finds faces.
  Made by: Shiqi Yu and the libfacedetection contributors.
  Source: the YuNet model published with libfacedetection, revision
    acf7b254121927e7dced30e233a2e03119f28ea2, its 53,184 trained values
    unchanged (yunet-weights.f32, SHA-256
    b03e3841ddcb1d532d672767aeeddb0818209d8e2b62f1c5065fabc8a5bf594c),
    compiled into Obscurio.
  Licence: BSD 3-Clause.
  Used for: finding faces, on this computer.

The licence texts follow: first the copyright file of each component as Debian
ships it, then the full texts those files refer to (GNU GPL 2, GNU LGPL 2.1,
Apache License 2.0).
EOF

rule "SDL 3: debian/copyright of libsdl3 $sdl"
debian_copyright "libsdl3_$sdl.debian.tar.xz"
rule "Dear ImGui: debian/copyright of imgui $imgui"
debian_copyright "imgui_$imgui.debian.tar.xz"
rule "stb: copyright of libstb-dev"
copyright libstb-dev
rule "Highway: copyright of libhwy-dev"
copyright libhwy-dev
rule "FFmpeg: copyright of libavcodec59 (the same for all FFmpeg libraries)"
copyright libavcodec59
rule "x264: copyright of libx264-164"
copyright libx264-164
rule "libcurl: copyright of libcurl4"
copyright libcurl4
rule "OpenSSL: copyright of libssl3"
copyright libssl3
rule "Inter: copyright of fonts-inter"
copyright fonts-inter
rule "YuNet weights (libfacedetection): BSD 3-Clause License"
cat <<'EOF'
Copyright (c) 2018-2023, Shiqi Yu
All rights reserved.

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice, this
   list of conditions and the following disclaimer.

2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.

3. Neither the name of the copyright holder nor the names of its
   contributors may be used to endorse or promote products derived from
   this software without specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE
FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR
SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER
CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY,
OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE
OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
EOF
rule "GNU General Public License, version 2"
cat /usr/share/common-licenses/GPL-2
rule "GNU Lesser General Public License, version 2.1"
cat /usr/share/common-licenses/LGPL-2.1
rule "Apache License, Version 2.0"
cat /usr/share/common-licenses/Apache-2.0
