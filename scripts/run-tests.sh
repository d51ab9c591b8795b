#!/usr/bin/env bash
# Configures, builds and tests the given presets one after the other
# (linux, windows, linux-asan, linux-tsan; see CMakePresets.json), goes on
# after a failure, prints a summary and fails when any preset failed.
set -uo pipefail

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# Sanitizer reports end the test with a failure and show where they came from.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}

run_preset() {
  local preset=$1
  cmake --preset "$preset" -DZELK_WERROR="${ZELK_WERROR:-OFF}" >"build/$preset.configure.log" 2>&1 ||
    { cat "build/$preset.configure.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs" || return 1
  # In the Windows build, ctest itself starts and ends the Wine session
  # (CTestCustom.cmake, written by cmake/Wine.cmake).
  ctest --preset "$preset" -j "$jobs"
}

mkdir -p build
summary=()
failed=0
for preset in "$@"; do
  echo "=== $preset: configure, build, test"
  start=$SECONDS
  if run_preset "$preset"; then
    result=passed
  else
    result=FAILED
    failed=1
  fi
  summary+=("$(printf '%-11s %-7s %4ds' "$preset" "$result" $((SECONDS - start)))")
done

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $failed
