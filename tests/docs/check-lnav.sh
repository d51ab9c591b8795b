#!/usr/bin/env bash
# check-lnav.sh ZELKLOG FORMAT DATA_DIR WORK
# Installs the lnav format into a scratch home as a user would (lnav -i),
# writes the three logs with zelklog and reads them with lnav headless:
# each error record must be one entry (its seven lines) with its fields,
# each debug and performance line one entry with its fields.
set -uo pipefail
zelklog=$1 format=$2 work=$4
export ZELK_DATA_DIR=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/home" "$work/logs" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export ZELK_USER_DATA_DIR=$work/logs
lnav -i "$format" >/dev/null 2>&1 || { echo "FAILED: lnav -i $format"; lnav -i "$format"; exit 1; }

log=$work/logs/setup.log
"$zelklog" error --log "$log" --vendor 1 --status 12 --file install.sh --line 40 --version 2.5.1 \
  --description 'copying files' >/dev/null || exit 1
"$zelklog" error --log "$log" --ms --vendor 3 --status -5 --reason 'Update check' >/dev/null || exit 1
ZELK_DEBUG_MODE=1 "$zelklog" debug --vendor 3 cache rebuilt >/dev/null || exit 1
"$zelklog" perf --force --vendor 3 open project load 250 1532 >/dev/null || exit 1

# lnav -n: no screen; one query, its rows as comma-separated values.
query() {
  lnav -n -c ";$1" -c ":write-csv-to -" "$2" 2>&1 | tr -d '\r'
}
check() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

check "error log entries (first line, pid known, reason, component, name, code, version)" \
"log_line,reason,vendor_id,vendor_name,status,source_file,source_line,component_version
0,Fatal error,1,ZelkOrva,12,install.sh,40,2.5.1
7,Update check,3,Tavrin,-5,,0,<NULL>" \
  "$(query 'SELECT log_line, reason, vendor_id, vendor_name, status, source_file, source_line, component_version FROM zelk_error_log' "$log")"
check "every error entry has its process id" "2" \
  "$(query 'SELECT count(*) AS n FROM zelk_error_log WHERE pid > 0' "$log" | tail -n1)"
check "the records' lines are their entries' lines, not entries of their own" "2" \
  "$(query 'SELECT count(*) AS n FROM all_logs' "$log" | tail -n1)"

check "debug log entry" "component,log_body
Tavrin,cache rebuilt" \
  "$(query 'SELECT component, log_body FROM zelk_debug_log' "$work/logs/ZelkDebug.log")"
check "performance log entry" "component,pair1,pair2,data5
Tavrin,open:project,load:250,1532" \
  "$(query 'SELECT component, pair1, pair2, data5 FROM zelk_perf_log' "$work/logs/ZelkPerfLog.csv")"

[ "$failures" -eq 0 ] && echo "lnav reads the three logs with the format's fields"
exit $((failures > 0))
