#!/usr/bin/env bash
# Builds RE2 for Windows x86-64 from Debian's own source package, as a static
# library with its CMake package, into PREFIX (default build/deps/mingw).
# Static, so zelklog.exe carries it and there is no DLL to ship or find; on
# Windows RE2 uses the system's own locks, so it needs no thread library
# either. The Windows build finds it through CMAKE_PREFIX_PATH. Nothing is
# done when PREFIX already holds this version.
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
version=$(dpkg-query -W -f='${Version}' libre2-dev)
stamp=$prefix/.re2-$version
if [ -f "$stamp" ] && [ -f "$prefix/lib/cmake/re2/re2Config.cmake" ]; then
  echo "install-deps: MinGW re2 $version present in $prefix"
  exit 0
fi

. "$here/debian-source.sh"
fetch_debian_source libre2-dev re2 src

# Debian's source leaves out the generated tables; make them as its own
# build does (REBUILD_TABLES), from the Unicode data of the unicode-data package.
(
  cd "$src"
  [ -s re2/perl_groups.cc ] || perl re2/make_perl_groups.pl >re2/perl_groups.cc
  for table in casefold groups; do
    [ -s "re2/unicode_$table.cc" ] || /usr/bin/python3 "re2/make_unicode_$table.py" >"re2/unicode_$table.cc"
  done
)

echo "install-deps: building MinGW re2 $version into $prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF \
  -DRE2_BUILD_TESTING=OFF >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work" -j "${JOBS:-4}" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
cmake --install "$work" >/dev/null
rm -f "$prefix"/.re2-*
touch "$stamp"
