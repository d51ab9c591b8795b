#!/usr/bin/env bash
# Builds the packages into build/packages/: the Debian packages from the
# package-linux build (prefix /usr), the Windows zip from the windows build.
# The Debian packages build with dpkg-buildflags' flags, hardening included
# (packaging/debian/buildflags.cmake). lintian checks them at --pedantic;
# any tag fails the run.
set -euo pipefail

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
werror=${ZELK_WERROR:-OFF}

rm -rf build/packages
mkdir -p build
for preset in package-linux windows; do
  flags=()
  [ "$preset" = package-linux ] && flags=(-C packaging/debian/buildflags.cmake)
  cmake --preset "$preset" "${flags[@]}" -DZELK_WERROR="$werror" >"build/$preset.configure.log" 2>&1 ||
    { cat "build/$preset.configure.log"; exit 1; }
  cmake --build --preset "$preset" -j "$jobs"
done
cpack --preset deb
cpack --preset windows-zip
lintian -I -E --pedantic --fail-on error,warning,info,pedantic build/packages/*.deb
ls -l build/packages
