#!/usr/bin/env bash
# Installs what is missing and builds. Safe to run again: every step checks first.
#   scripts/prepare.sh [release|asan|fuzz]...   (default: release)
# Run it as yourself: package installs go through sudo, the build stays yours.
# Prints the SDL and Dear ImGui versions it builds with, then the build tools' output.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${OBSCURIO_DEPS_CACHE:-$HOME/.cache/obscurio-deps}
shared=${OBSCURIO_SHARED_DIR:-$root/../shared}
# The versions the program is made and tested with; when Debian's suites have
# moved past one, the newest offered at or above the minimum is taken instead.
sdl_pinned=3.2.10+ds-1 sdl_minimum=3.2
imgui_pinned=1.92.2b+ds-1 imgui_minimum=1.92
# Fresh clones in other folders (as CI makes) still hit the compiler cache.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

say() { printf 'prepare: %s\n' "$*" >&2; }
die() { printf 'prepare: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "installing needs root: install sudo and allow yourself to use it, or run this as root"
  fi
}

install_packages() {
  local missing=()
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$root/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return
  say "installing ${missing[*]}"
  as_root apt-get update -q >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# Source lines only: binary trixie or sid suites would upgrade the whole system.
# Refreshes the package lists once per run, so what is offered is today's.
lists_fresh=
add_source_suites() {
  [ -n "$lists_fresh" ] && return
  local list=/etc/apt/sources.list.d/obscurio-src.sources
  if [ ! -f "$list" ]; then
    local uri
    uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
    [ -n "$uri" ] || die "no bookworm mirror found in the apt sources to take the source suites from"
    say "adding deb-src lines for trixie and sid from $uri"
    printf 'Types: deb-src\nURIs: %s\nSuites: trixie sid\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
      | as_root tee "$list" >/dev/null
  fi
  as_root apt-get update -q >&2
  lists_fresh=1
}

# The version of source package $1 to build: the pinned $2 when it is here or
# offered, else the newest offered at or above $3. Sets picked and picked_why.
pick_version() {
  local name=$1 pinned=$2 minimum=$3 v best=""
  picked=$pinned picked_why=pinned
  [ -f "$cache/src/$name-$pinned/.unpacked" ] && return
  add_source_suites
  for v in $(apt-cache showsrc "$name" 2>/dev/null | awk -v n="$name" '$1=="Package:" {p=$2} $1=="Version:" && p==n {print $2}'); do
    [ "$v" = "$pinned" ] && return
    if dpkg --compare-versions "$v" ge "$minimum" && { [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; }; then
      best=$v
    fi
  done
  [ -n "$best" ] || die "no $name source of version $minimum or newer is offered; check that 'apt-get update' lists the trixie and sid source suites"
  picked=$best picked_why="the newest offered; $pinned is no longer offered"
}

# apt-get source PACKAGE=VERSION into $cache/src/PACKAGE-VERSION, unpacked once; sets fetched.
fetch_source() {
  local name=$1 version=$2 dir="$cache/src/$1-$2"
  fetched=$dir
  if [ ! -f "$dir/.unpacked" ]; then
    add_source_suites
    mkdir -p "$cache/src"
    ( cd "$cache/src" && apt-get source --download-only -q "$name=$version" >&2 ) \
      || die "apt-get source $name=$version failed; check that 'apt-get update' lists the trixie and sid source suites"
    local upstream=${version#*:}
    local orig=("$cache/src/${name}_${upstream%-*}".orig.tar.*)
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -C "$dir" --strip-components=1 -xf "${orig[0]}"
    touch "$dir/.unpacked"
  fi
}

# Static, because Debian 12 has no SDL 3 for the package to depend on; X11 and
# Wayland linked rather than loaded at run time, so the package's dependencies
# follow from what the program links.
sdl_flags="-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_DEPS_SHARED=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_DBUS=ON"

# Sets sdl_prefix.
build_sdl() {
  local version=$1 key prefix
  key=$(printf '%s %s %s' "$version" "$sdl_flags" "$(gcc -dumpfullversion)" | sha256sum | cut -c1-12)
  prefix="$cache/sdl3-$version-$key"
  sdl_prefix=$prefix
  if [ ! -f "$prefix/.complete" ]; then
    fetch_source libsdl3 "$version"
    say "building SDL 3 into $prefix (once per machine)"
    rm -rf "$cache/build-sdl3" "$prefix"
    # shellcheck disable=SC2086
    cmake -S "$fetched" -B "$cache/build-sdl3" -G Ninja $sdl_flags -DCMAKE_INSTALL_PREFIX="$prefix" >&2
    cmake --build "$cache/build-sdl3" >&2
    cmake --install "$cache/build-sdl3" >&2
    rm -rf "$cache/build-sdl3"
    touch "$prefix/.complete"
  fi
}

# Every setting on every configure: a moved shared folder or cache never leaves
# an old path in the build's cache.
configure_and_build() {
  local kind=$1 dir="$root/build/$1" args=()
  case "$kind" in
    release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBSCURIO_SANITIZE=ON) ;;
    fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBSCURIO_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
    *) die "unknown build kind '$kind'" ;;
  esac
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" \
    -DSDL3_DIR="$sdl_prefix/lib/cmake/SDL3" -DIMGUI_DIR="$imgui_dir" -DOBSCURIO_SHARED_DIR="$shared" >&2
  cmake --build "$dir" >&2
}

install_packages
# One set-up at a time fills the cache; another one waits here.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock -n 9 || { say "waiting for another set-up to finish with $cache"; flock 9; }
pick_version libsdl3 "$sdl_pinned" "$sdl_minimum"
say "SDL 3: libsdl3 $picked ($picked_why)"
build_sdl "$picked"
pick_version imgui "$imgui_pinned" "$imgui_minimum"
say "Dear ImGui: imgui $picked ($picked_why)"
fetch_source imgui "$picked"
imgui_dir=$fetched
exec 9>&-
[ $# -gt 0 ] || set -- release
for kind in "$@"; do configure_and_build "$kind"; done
