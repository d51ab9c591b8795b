#!/usr/bin/env bash
# Builds the benchmarks in the linux build (the linux-bench build preset,
# optimised like the shipped build) and runs them: every target is printed
# with its figure, its baseline measured in the same run and whether it
# holds, and the raw figures are kept in build/linux/bench/results.json.
# Then callgrind counts the instructions of one record in user space (libc
# included), a figure that does not move with the machine, and a malloc
# interposer counts the heap allocations per record.
#   scripts/bench-run.sh [extra Google Benchmark flags]
set -euo pipefail

cd "$(dirname "$0")/.."
bin=build/linux/bin
out=build/linux/bench
jobs=${JOBS:-$(nproc)}
records=${ZELK_BENCH_CALLGRIND_RECORDS:-2000}

mkdir -p "$out"
cmake --preset linux >build/linux.configure.log 2>&1 || { cat build/linux.configure.log; exit 1; }
cmake --build --preset linux-bench -j "$jobs"

machine() {
  local cpu cores
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  cores=$(lscpu -p=core,socket 2>/dev/null | grep -v '^#' | sort -u | wc -l)
  echo "machine: ${cpu:-unknown CPU}; $(nproc) CPUs online, ${cores} cores; kernel $(uname -r);" \
    "$(getconf GNU_LIBC_VERSION 2>/dev/null || echo 'C library unknown'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

# Interleaved repetitions: a burst of load on the machine hits a benchmark
# and its baseline alike instead of one of them.
"$bin/zelk_bench" \
  --benchmark_repetitions="${ZELK_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/results.json" --benchmark_out_format=json \
  "$@"

# Each routine kept in place of a standard call has a row of its own: this
# tree with that routine put back to the standard call
# (bench/standard-calls/NAME.patch), built aside in build/bench-standard/NAME
# and timed beside this build in the same run. A patch to zelklog names the
# commands it serves ("# command: show,json"); a patch to the library names
# the zelk_bench benchmark of the public log call it serves ("# bench:
# FILTER") and the zelk_record_cost kind counted under callgrind ("# cost:").
standard=()
library=()
library_costs=()
for patch in bench/standard-calls/*.patch; do
  [ -e "$patch" ] || continue
  name=$(basename "$patch" .patch)
  command=$(sed -n 's/^# command: //p' "$patch" | head -n 1)
  filter=$(sed -n 's/^# bench: //p' "$patch" | head -n 1)
  cost=$(sed -n 's/^# cost: //p' "$patch" | head -n 1)
  if [ -n "$filter" ]; then targets=(zelk_bench zelk_record_cost); else targets=(zelklog); fi
  tree=build/bench-standard/$name
  rm -rf "$tree" && mkdir -p "$tree"
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree"
  if patch -s -d "$tree" -p1 <"$patch" >"$tree.log" 2>&1 &&
     (cd "$tree" && cmake --preset linux && cmake --build --preset linux -j "$jobs" --target "${targets[@]}") >>"$tree.log" 2>&1; then
    built=$tree/build/linux/bin
  else
    built=-
  fi
  if [ -n "$filter" ]; then
    library+=(--standard "$name" "$([ "$built" = - ] && echo - || echo "$built/zelk_bench")" "$filter")
    [ -z "$cost" ] || library_costs+=("$name" "$built" "$cost")
  else
    standard+=(--standard "$name" "$([ "$built" = - ] && echo - || echo "$built/zelklog")" "$command")
  fi
done

# The library's kept routines: the public log call of both builds, in turns.
python3 bench/library_calls.py "$bin/zelk_bench" "$out" "${library[@]}"

# zelklog's reading commands, timed whole beside grep -c and a python3 parse.
python3 bench/reader_commands.py "$bin/zelklog" "$out" "${standard[@]}"

# The Windows record under Wine against a hand-written floor of the same
# Win32 calls (bench/win32), when the Windows build can be made here.
echo
echo "Windows (MinGW-w64 build under Wine; the floor makes the same Win32 calls for the same bytes)"
if [ -d build/deps/mingw ] && cmake --preset windows >build/windows.configure.log 2>&1 &&
   cmake --build --preset windows -j "$jobs" --target zelk_win32_record_bench >build/windows.bench.log 2>&1; then
  winbin=$PWD/build/windows/bin
  (cd "$winbin" && env ZELK_DATA_DIR="Z:${PWD%/build/windows/bin}/data" WINEPREFIX="$PWD/../wineprefix" \
     WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= /usr/lib/wine/wine64 zelk_win32_record_bench.exe 300) ||
    echo "  W. error record under Wine / Win32 floor: the run failed"
else
  echo "  W. not run: the Windows build could not be made (make deps builds what it needs)"
fi

row() {  # what figure baseline comparison target
  printf '  %-46s %12s %12s %10s  %s\n' "$1" "$2" "$3" "$4" "$5"
}

# Runs $records records of one kind under callgrind, collecting only inside
# the measured loop; sets instructions and allocations (per record).
# measure KIND [BIN TAG COUNT]: another build's zelk_record_cost, its files
# named after TAG, COUNT records.
measure() {
  local kind=$1 from=${2:-$bin} tag=${3:-$1} records=${4:-$records}
  local out="$out/callgrind.$tag.out" log="$out/callgrind.$tag.log" counts total
  if ! valgrind --tool=callgrind --collect-atstart=no --toggle-collect=zelk_measured_records \
      --callgrind-out-file="$out" "$from/zelk_record_cost" "$kind" "$records" >"$log" 2>&1; then
    instructions=""; allocations=""
    return 1
  fi
  counts=$(grep -m1 '^records=' "$log")
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
  instructions=$(( total / records ))
  allocations=$(sed -E 's/.*allocations=([0-9]+).*/\1/' <<<"$counts")
  long_texts=$(sed -E 's/.*long_texts=([0-9]+).*/\1/' <<<"$counts")
  allocations=$(awk -v a="$allocations" -v n="$records" 'BEGIN {printf "%.2f", a / n}')
}

verdict() { if [ "$1" = 1 ]; then echo holds; else echo "NOT HOLDING"; fi; }

echo
echo "Per record in the process ($records records after 51 to warm up; callgrind, user space with libc)"
row "" "figure" "baseline" "" "target"
if ! command -v valgrind >/dev/null; then
  row "1. instructions, allocations per record" "-" "-" "not run" "valgrind is missing"
  exit 0
fi
declare -A allocs instrs
for kind in error debug perf; do
  if measure "$kind"; then
    row "1. $kind record, instructions per record" "$instructions" "-" "" \
      "<= 5,000  $(verdict $(( instructions <= 5000 )))"
    allocs[$kind]=$allocations
    instrs[$kind]=$instructions
  else
    row "1. $kind record, instructions per record" "-" "-" "failed" "see $out/callgrind.$kind.log"
  fi
done
for kind in error debug perf; do
  [ -n "${allocs[$kind]:-}" ] || continue
  # An aim, not a limit: the one left is the ZelkMutex each log call makes
  # with new and deletes again (the logger's mMutex, null outside log).
  if awk -v a="${allocs[$kind]}" 'BEGIN {exit !(a == 0)}'; then reached="aim reached"; else reached="aim not reached"; fi
  row "1. $kind record, heap allocations per record" "${allocs[$kind]}" "-" "" "0 (aim)  $reached"
done
# The record built for each call as the README's tour writes it, against the
# same record made once: the aim is no allocation beyond the mutex object and
# one per text that does not fit a TStr's inline store.
reused_instructions=${instrs[error]:-}
reused_allocations=${allocs[error]:-}
if [ -n "$reused_allocations" ] && measure error-built; then
  row "5. record built per call, instructions" "$instructions" "${reused_instructions:--}" \
    "$(awk -v a="$instructions" -v b="${reused_instructions:-0}" 'BEGIN {if (b > 0) printf "%.2fx", a / b}')" \
    "(reused record as baseline)"
  aim=$(( 1 + long_texts ))
  row "5. record built per call, heap allocations" "$allocations" "$reused_allocations" "" \
    "<= $aim (mutex + $long_texts long texts)  $(verdict "$(awk -v a="$allocations" -v m="$aim" 'BEGIN {print (a <= m)}')")"
else
  row "5. record built per call" "-" "-" "failed" "see $out/callgrind.error-built.log"
fi
if measure error-large-table; then
  large=$instructions
  if measure error-one-code-table; then
    ratio=$(awk -v a="$large" -v b="$instructions" 'BEGIN {printf "%.3f", a / b}')
    row "2. record, 10,000-code / one-code table, instr." "$large" "$instructions" "${ratio}x" \
      "<= 1.10x  $(verdict "$(awk -v r="$ratio" 'BEGIN {print (r <= 1.1)}')")"
  fi
fi
# The library's kept routines: instructions per record with the standard
# call and with the routine ("# cost: KIND [RECORDS]": fewer records for a
# large one).
for (( i = 0; i < ${#library_costs[@]}; i += 3 )); do
  name=${library_costs[i]} built=${library_costs[i + 1]}
  read -r kind count <<<"${library_costs[i + 2]}"
  count=${count:-$records}
  label="kept $name: $kind record, instructions"
  if [ "$built" = - ]; then
    row "$label" "-" "-" "not built" "see build/bench-standard/$name.log"
  elif measure "$kind" "$bin" "$kind.kept" "$count" && kept=$instructions &&
       measure "$kind" "$built" "$kind.standard-$name" "$count"; then
    row "$label" "$instructions" "$kept" \
      "$(awk -v a="$instructions" -v b="$kept" 'BEGIN {printf "%.3fx", a / b}')" "(standard / kept)"
  else
    row "$label" "-" "-" "failed" "see $out/callgrind.$kind.*.log"
  fi
done
