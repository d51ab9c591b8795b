#!/usr/bin/env bash
# Builds the benchmarks (Linux, optimised like the shipped build) and runs
# them: every target is printed as a ratio against its baseline measured in
# the same run, and the raw figures are kept in build/bench/results.json.
#   scripts/bench-run.sh [extra Google Benchmark flags]
set -euo pipefail

cd "$(dirname "$0")/.."
build=${ZELK_BENCH_BUILD:-build/bench}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_BUILD_BENCH=ON -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_EXAMPLES=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target zelk_bench

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), kernel $(uname -r)"
# Interleaved repetitions: a burst of load on the machine hits a benchmark
# and its baseline alike instead of one of them.
"$build/bin/zelk_bench" \
  --benchmark_repetitions="${ZELK_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$build/results.json" --benchmark_out_format=json \
  "$@"
