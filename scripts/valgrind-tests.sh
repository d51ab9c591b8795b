#!/usr/bin/env bash
# Runs the Linux test binaries under Valgrind's memcheck: an invalid read or
# write, a use of uninitialised memory or a definite leak fails the run.
# Builds its own uninstrumented tree (sanitizers and Valgrind do not mix).
# Child processes that the tests start run natively. The soak test is left
# out: its writer processes do the work, and it would only take long.
set -uo pipefail

cd "$(dirname "$0")/.."
build=${ZELK_VALGRIND_BUILD:-build/linux-valgrind}
jobs=${JOBS:-$(nproc)}
skip='^(zelk_stress_soak_test)$'

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_BUILD_EXAMPLES=OFF \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" || exit 1

# One binary per CTest test: the names and commands CTest knows.
mapfile -t tests < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
failed=()
pids=()
names=()
run_one() {
  local name=$1
  local binary=$build/bin/$name
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --track-origins=yes "$binary" --gtest_brief=1 \
    >"$build/$name.valgrind.log" 2>&1
}
for name in "${tests[@]}"; do
  [ -x "$build/bin/$name" ] || continue
  [[ $name =~ $skip ]] && continue
  run_one "$name" &
  pids+=($!)
  names+=("$name")
  # At most $jobs binaries at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "valgrind: ${names[$i]} clean"
  else
    echo "valgrind: ${names[$i]} FAILED (see $build/${names[$i]}.valgrind.log)"
    tail -30 "$build/${names[$i]}.valgrind.log"
    failed+=("${names[$i]}")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "valgrind failures: ${failed[*]}"; exit 1; }
