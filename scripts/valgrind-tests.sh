#!/usr/bin/env bash
# Runs the linux build's tests under Valgrind's memcheck (the linux-valgrind
# test preset; tests/CMakeLists.txt registers one memcheck test per test
# binary): an invalid read or write, a use of uninitialised memory or a
# definite leak fails the run. Builds the linux preset first if needed.
set -uo pipefail

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
mkdir -p build
cmake --preset linux -DZELK_WERROR="${ZELK_WERROR:-OFF}" >build/linux.configure.log 2>&1 || { cat build/linux.configure.log; exit 1; }
cmake --build --preset linux -j "$jobs" || exit 1
ctest --preset linux-valgrind -j "$jobs"
