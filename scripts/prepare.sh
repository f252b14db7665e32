#!/usr/bin/env bash
# Installs what is missing and builds. Safe to run again: every step checks first.
#   scripts/prepare.sh [release|asan|fuzz]...   (default: release)
# Prints nothing on success beyond the build tools' own output.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${OBSCURIO_DEPS_CACHE:-$HOME/.cache/obscurio-deps}
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
sdl_version=3.2.10+ds-1
# Fresh clones in other folders (as CI makes) still hit the compiler cache.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
imgui_version=1.92.2b+ds-1

say() { printf 'prepare: %s\n' "$*" >&2; }
die() { printf 'prepare: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || command -v sudo >/dev/null || die "run as root (packages are installed with apt-get)"
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$root/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return
  say "installing ${missing[*]}"
  as_root apt-get update -q >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Source lines only: binary trixie or sid suites would upgrade the whole system.
add_source_suites() {
  local list=/etc/apt/sources.list.d/obscurio-src.sources
  [ -f "$list" ] && return
  local uri
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || die "no bookworm mirror found in the apt sources to take the source suites from"
  say "adding deb-src lines for trixie and sid from $uri"
  printf 'Types: deb-src\nURIs: %s\nSuites: trixie sid\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
    | as_root tee "$list" >/dev/null
  as_root apt-get update -q >&2
}

# apt-get source PACKAGE=VERSION into $cache/src, unpacked once; prints the folder.
fetch_source() {
  local name=$1 version=$2 dir=$3
  if [ ! -f "$cache/src/$dir/.unpacked" ]; then
    add_source_suites
    mkdir -p "$cache/src"
    ( cd "$cache/src" && apt-get source --download-only -q "$name=$version" >&2 ) \
      || die "apt-get source $name=$version failed; check that 'apt-get update' lists trixie and sid source suites"
    local orig=("$cache/src/${name}_${version%-*}".orig.tar.*)
    rm -rf "$cache/src/$dir"
    tar -C "$cache/src" -xf "${orig[0]}"
    touch "$cache/src/$dir/.unpacked"
  fi
  printf '%s\n' "$cache/src/$dir"
}

sdl_flags="-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_DBUS=ON"

build_sdl() {
  local key prefix src
  key=$(printf '%s %s %s' "$sdl_version" "$sdl_flags" "$(gcc -dumpfullversion)" | sha256sum | cut -c1-12)
  prefix="$cache/sdl3-$sdl_version-$key"
  if [ ! -f "$prefix/.complete" ]; then
    src=$(fetch_source libsdl3 "$sdl_version" SDL3-3.2.10)
    say "building SDL 3 into $prefix (once per machine)"
    rm -rf "$cache/build-sdl3" "$prefix"
    # shellcheck disable=SC2086
    cmake -S "$src" -B "$cache/build-sdl3" -G Ninja $sdl_flags -DCMAKE_INSTALL_PREFIX="$prefix" >&2
    cmake --build "$cache/build-sdl3" >&2
    cmake --install "$cache/build-sdl3" >&2
    rm -rf "$cache/build-sdl3"
    touch "$prefix/.complete"
  fi
  printf '%s\n' "$prefix"
}

configure_and_build() {
  local kind=$1 dir="$root/build/$1" args=()
  case "$kind" in
    release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBSCURIO_SANITIZE=ON) ;;
    fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBSCURIO_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
    *) die "unknown build kind '$kind'" ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" \
      -DCMAKE_PREFIX_PATH="$sdl_prefix" -DIMGUI_DIR="$imgui_dir" -DOBSCURIO_SHARED_DIR="$shared" >&2
  fi
  cmake --build "$dir" >&2
}

install_packages
sdl_prefix=$(build_sdl)
imgui_dir=$(fetch_source imgui "$imgui_version" imgui-1.92.2b)
[ $# -gt 0 ] || set -- release
for kind in "$@"; do configure_and_build "$kind"; done
