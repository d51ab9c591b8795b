#!/usr/bin/env bash
# Builds pugixml for Windows x86-64 from Debian's own source package, as a DLL
# with its import library and CMake package, into PREFIX (default
# build/deps/mingw). The Windows build of zelkerrorLog finds it through
# CMAKE_PREFIX_PATH. Nothing is done when PREFIX already holds this version.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
prefix=${1:-$repo/build/deps/mingw}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
cache=${ZELK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelkerrorLog}
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The version of the Linux package, so both platforms build against the same source.
version=$(dpkg-query -W -f='${Version}' libpugixml-dev)
stamp=$prefix/.pugixml-$version
if [ -f "$stamp" ] && [ -f "$prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then
  echo "install-deps: MinGW pugixml $version present in $prefix"
  exit 0
fi

has_deb_src() {
  grep -qsE '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

# Source entries for the suites the machine already uses, in a file of their own.
add_deb_src() {
  local added=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'function flush() {
           if (binary && stanza != "") printf "%s\n", stanza
           stanza = ""; binary = 0
         }
         /^[[:space:]]*$/ { flush(); next }
         /^#/ { next }
         $1 == "Types:" {
           for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1
           $0 = "Types: deb-src"
         }
         { stanza = stanza $0 "\n" }
         END { flush() }' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelk-deb-src.sources >/dev/null
    echo "install-deps: added /etc/apt/sources.list.d/zelk-deb-src.sources"
    added=1
  fi
  if [ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelk-deb-src.list >/dev/null
    echo "install-deps: added /etc/apt/sources.list.d/zelk-deb-src.list"
    added=1
  fi
  if [ "$added" -eq 0 ]; then
    echo "install-deps: no Debian entries found in /etc/apt to derive deb-src from" >&2
    exit 1
  fi
}

upstream=${version#*:}
upstream=${upstream%-*}
src=$cache/src/pugixml-$upstream
if [ ! -f "$src/CMakeLists.txt" ]; then
  echo "install-deps: fetching Debian's pugixml $version source into $cache/src"
  has_deb_src || add_deb_src
  if ! apt-cache showsrc pugixml 2>/dev/null | grep -q '^Package: pugixml'; then
    "${sudo_cmd[@]}" apt-get update
  fi
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -q "pugixml=$version")
  [ -f "$src/CMakeLists.txt" ] || { echo "install-deps: no pugixml source in $src" >&2; exit 1; }
fi

echo "install-deps: building MinGW pugixml $version into $prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=ON \
  -DPUGIXML_BUILD_TESTS=OFF >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
cmake --install "$work" >/dev/null
rm -f "$prefix"/.pugixml-*
touch "$stamp"
