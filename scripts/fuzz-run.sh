#!/usr/bin/env bash
# Builds the fuzz targets (the linux-fuzz preset: clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for the given
# number of seconds, starting from the seed corpus in fuzz/corpus/<target>.
# Inputs it finds are kept in build/linux-fuzz/corpus-<target>; a crash
# leaves its input in build/linux-fuzz/artifacts/ and fails the run.
#   scripts/fuzz-run.sh [seconds per target, default 60] [target ...]
set -uo pipefail

cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(error_table table_index tstr writer log_reader)
build=$PWD/build/linux-fuzz
jobs=${JOBS:-$(nproc)}

mkdir -p build
cmake --preset linux-fuzz -DZELK_WERROR="${ZELK_WERROR:-OFF}" >build/linux-fuzz.configure.log 2>&1 ||
  { cat build/linux-fuzz.configure.log; exit 1; }
cmake --build --preset linux-fuzz -j "$jobs" || exit 1

mkdir -p "$build/artifacts"
failed=0
for target in "${targets[@]}"; do
  corpus=$build/corpus-$target
  mkdir -p "$corpus"
  echo "=== fuzz_$target for ${seconds}s"
  if ! "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    failed=1
    echo "fuzz_$target FAILED:"
    grep -E 'check failed|ERROR|SUMMARY|artifact' "$build/$target.log" | head -20
  else
    grep -E 'stat::number_of_executed_units|cov:' "$build/$target.log" | tail -2
  fi
done
exit $failed
