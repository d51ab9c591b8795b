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

. "$here/debian-source.sh"
fetch_debian_source libpugixml-dev pugixml src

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
