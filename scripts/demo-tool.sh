#!/usr/bin/env bash
# demo-tool.sh ZELKLOG FOLDER
# The zelklog part of `make demo`: writes an error, a debug and a performance
# record with the sample error-code table under data/, prints the three files,
# then reads them back with `zelklog show --json`. Everything lands in FOLDER.
set -euo pipefail

tool=${1:?path of the zelklog program}
dir=${2:?folder for the demo logs}
repo=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$dir"
mkdir -p "$dir"
export ZELK_DATA_DIR=$repo/data
export ZELK_USER_DATA_DIR=$dir
unset ZELK_DEBUG_MODE ZELK_PERF_LOG

error_log=$dir/Setup.log
step() { printf '\n=== %s\n' "$*"; }

step "zelklog where"
"$tool" where

step "zelklog error --log $error_log ..."
"$tool" error --log "$error_log" --vendor 1 --status 12 \
  --file 'C:\src\setup\install.cmd' --line 42 --version 2.5.1 \
  --description 'copying the program files'

step "ZELK_DEBUG_MODE=1 zelklog debug --vendor 3 cache rebuilt"
ZELK_DEBUG_MODE=1 "$tool" debug --vendor 3 cache rebuilt

step "zelklog debug without the switch"
"$tool" debug --vendor 3 not written 2>&1 || echo "(exit status $?)"

step "zelklog perf --force --vendor 3 open project load 250 1532"
"$tool" perf --force --vendor 3 open project load 250 1532

step "zelklog lookup 1 12"
"$tool" lookup 1 12

for file in "$error_log" "$dir/ZelkDebug.log" "$dir/ZelkPerfLog.csv"; do
  step "cat $file"
  cat "$file"
done

step "zelklog show $error_log"
"$tool" show "$error_log"

for file in "$error_log" "$dir/ZelkDebug.log" "$dir/ZelkPerfLog.csv"; do
  step "zelklog show --json $file"
  "$tool" show --json "$file"
done
