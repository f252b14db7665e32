#!/usr/bin/env python3
"""Writes the package's copyright file in Debian's machine-readable format.

Obscurio's own paragraph comes first; then, for every work compiled into the
programs, the paragraphs of that work's own Debian copyright file with its
paths put under the Debian source package's name (libsdl3/..., imgui/...).
Paragraphs for files that never reach the programs (Debian's packaging, tests,
examples) are left out, and so are licences nothing refers to any more. Two
works that give one licence name different texts keep both, the second renamed
after its package (licences such as Expat or Apache-2.0 keep the first
text). Run on the build machine after scripts/prepare.sh:

    python3 tools/make_copyright.py \\
        ~/.cache/obscurio-deps/src/libsdl3_3.2.10+ds-1.debian.tar.xz \\
        ~/.cache/obscurio-deps/src/imgui_1.92.2b+ds-1.debian.tar.xz > packaging/copyright
"""
import re
import sys
import tarfile

HEADER = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Obscurio
Comment: Obscurio's programs are built from its own source and compile in the
 works listed below, each named by the Debian source package it comes from
 (libsdl3/, imgui/, libstb/, highway/, fonts-inter/) or, for the face
 network's trained values, yunet/.
 .
 The programs also use these libraries of Debian through their own packages,
 whose copyright files cover them: FFmpeg (libavformat59, libavcodec59,
 libavutil57, libswscale6, libswresample4), built by Debian with its GPL parts
 and linked with x264 (libx264-164), both under the GNU GPL version 2 or later;
 libcurl (libcurl4), under the curl licence; OpenSSL (libssl3), under the
 Apache License 2.0. Because FFmpeg is used with x264, the combined work is
 under the GNU GPL version 2 or later.
 .
 /usr/share/doc/obscurio/credits.txt, also shown on the program's About
 screen, gives each component's version, exact source and checksum, and its
 Debian copyright file in full.

Files: *
Copyright: 2026 The Obscurio developers
License: GPL-2+
 This program is free software; you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation; either version 2 of the License, or (at your option)
 any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT
 ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or
 FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for
 more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 2 can be found in "/usr/share/common-licenses/GPL-2".
"""

YUNET = """\
Files: yunet/*
Copyright: 2018-2023 Shiqi Yu <shiqi.yu@gmail.com>
License: BSD-3-clause-yunet
Comment: The trained values of the YuNet face detection model, published with
 libfacedetection, compiled unchanged into the programs.

License: BSD-3-clause-yunet
 Redistribution and use in source and binary forms, with or without
 modification, are permitted provided that the following conditions are met:
 .
 1. Redistributions of source code must retain the above copyright notice,
 this list of conditions and the following disclaimer.
 .
 2. Redistributions in binary form must reproduce the above copyright notice,
 this list of conditions and the following disclaimer in the documentation
 and/or other materials provided with the distribution.
 .
 3. Neither the name of the copyright holder nor the names of its
 contributors may be used to endorse or promote products derived from this
 software without specific prior written permission.
 .
 THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
 AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
 IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
 ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
 LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
 CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
 SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
 INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
 CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
 ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
 POSSIBILITY OF SUCH DAMAGE.
"""

# Licences whose text is the same whoever uses them; others (BSD texts name
# their holders) are compared word for word.
STANDARD = {"Expat", "Zlib", "Apache-2.0", "BSL-1.0", "CC0-1.0", "OFL-1.1", "Unicode-3.0",
            "GPL-2+", "GPL-3", "LGPL-2.1+"}

# Top folders of a source package whose files never reach the programs.
NOT_BUILT = ("debian/", "test/", "tests/", "examples/", "docs/", "deprecated/")


def paragraphs(text):
    """Deb822 paragraphs as lists of (field, value) with continuation lines kept."""
    out = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields = []
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and fields:
                fields[-1][1] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields.append([name, value.strip()])
        if fields:
            out.append(fields)
    return out


def field(par, name):
    for key, value in par:
        if key.lower() == name.lower():
            return value
    return None


def license_names(expression):
    """The licence short names of a License field's first line."""
    first = expression.split("\n", 1)[0]
    return [n for n in re.split(r"\s*(?:,|\bor\b|\band\b|\bwith\b|[()])\s*", first) if n and n != "exception"]


def normal(text):
    return " ".join(text.split())


def render(par):
    return "\n".join(f"{key}: {value}" if value else f"{key}:" for key, value in par) + "\n"


def main():
    sources = [(tar_path.rsplit("/", 1)[-1].split("_", 1)[0], tar_path) for tar_path in sys.argv[1:]]
    sources += [("libstb", "/usr/share/doc/libstb-dev/copyright"),
                ("highway", "/usr/share/doc/libhwy-dev/copyright"),
                ("fonts-inter", "/usr/share/doc/fonts-inter/copyright")]
    files_pars, licences, used = [], {}, set(["GPL-2+", "BSD-3-clause-yunet"])
    for package, path in sources:
        if path.endswith(".tar.xz"):
            with tarfile.open(path) as tar:
                text = tar.extractfile("debian/copyright").read().decode()
        else:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        renames = {}
        pars = paragraphs(text)[1:]  # the first is the package's header
        for par in pars:
            if field(par, "Files") is None and field(par, "License"):
                name, _, body = field(par, "License").partition("\n")
                name = name.strip()
                if name in licences and name not in STANDARD and normal(licences[name]) != normal(body):
                    renames[name] = f"{name}-{package}"
                    name = renames[name]
                licences.setdefault(name, body)
        for par in pars:
            files = field(par, "Files")
            if files is None:
                continue
            patterns = files.split()
            if all(p.startswith(NOT_BUILT) for p in patterns):
                continue
            kept = []
            for key, value in par:
                if key.lower() == "files":
                    value = "\n ".join(f"{package}/{p}" for p in patterns)
                elif key.lower() == "license":
                    first, _, rest = value.partition("\n")
                    for old, new in renames.items():
                        first = re.sub(rf"(?<![\w.+-]){re.escape(old)}(?![\w.+-])", new, first)
                    used.update(license_names(first))
                    value = first + ("\n" + rest if rest else "")
                kept.append([key, value])
            files_pars.append(kept)
    out = [HEADER, YUNET]
    out += [render(p) for p in files_pars]
    out += [f"License: {name}\n{body}\n" if body else f"License: {name}\n"
            for name, body in licences.items() if name in used]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
