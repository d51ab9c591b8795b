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

# Against zelklog show --json, record by record: every field of the format
# has the JSON's name and value (top level or under "fields"; lnav's NULL
# stands for an empty text; host is the record's ComputerName, which JSON
# fills in with this machine's name when the record has none), the line is
# the JSON's, and the log time is the JSON ts to the millisecond. lnav reads
# milliseconds of three digits only ("%L"): of a time written with one or
# two (10:25:57:7), it keeps the second.
same_as_json() {  # what log table fields [data dir for zelklog]
  local what=$1 log=$2 table=$3 fields=$4 data=${5:-$ZELK_DATA_DIR} rows json mismatches
  rows=$(lnav -n -c ";SELECT log_line, log_time, $fields FROM $table" -c ":write-json-to -" "$log" 2>&1) ||
    { fail "$what: lnav: $rows"; return; }
  json=$(ZELK_DATA_DIR=$data "$zelklog" show --json -q "$log") || { fail "$what: zelklog show --json failed"; return; }
  mismatches=$(jq -rn --argjson rows "$rows" --slurpfile objects <(printf '%s\n' "$json") --arg names "$fields" '
    ($names | split(", ")) as $names
    | if ($rows | length) != ($objects | length) then
        "lnav has \($rows | length) entries, JSON \($objects | length) records"
      else
        range(0; $objects | length) as $i | $rows[$i] as $row | $objects[$i] as $object
        | ($object.ts[0:19] | sub("T"; " ")) as $second
        | (if $object.ts[19:20] == "." then $object.ts[20:23] else "000" end) as $ms
        | ($object.stamp | test("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{1,2}$")) as $short
        | (if $row.log_line + 1 != $object.line then "record \($i): line \($row.log_line + 1), JSON \($object.line)"
           else empty end),
          (if ($short and $row.log_time[0:19] != $second) or (($short | not) and $row.log_time != "\($second).\($ms)")
           then "record \($i): log_time \($row.log_time), JSON ts \($object.ts)" else empty end),
          ($names[] as $name
           | (if $name == "host" then [$object.entries[] | select(.key == "ComputerName") | .value][0]
              elif $object | has($name) then $object[$name] else $object.fields[$name] end) as $want
           | $row[$name] as $got
           | if $got == $want or ($got == null and ($want == "" or $want == null)) then empty
             else "record \($i): \($name) is \($got | tojson) in lnav, \($want | tojson) in JSON" end)
      end' 2>&1) || { fail "$what: lnav's answer is no list of rows: $rows $mismatches"; return; }
  [ -z "$mismatches" ] || fail "$what: $mismatches"
}

error_fields="pid, stamp, host, reason, os, source_file, source_line, vendor_id, vendor_name, status, status_text"
error_fields="$error_fields, description, component_version"
printf '%s\n' \
  $'2026/12/22 10:25:55:288 812\tReason=Fatal error' \
  $'2026/12/22 10:25:55:288 812\tComputerName=WS-0417' \
  $'2026/12/22 10:25:55:288 812\tOS=6.2.9200.' \
  $'2026/12/22 10:25:55:288 812\tFile=setup.cpp,Line=88' \
  $'2026/12/22 10:25:55:288 812\tVendorID=1 [ZelkOrva]' \
  $'2026/12/22 10:25:55:288 812\tVendorError=12 [Disk full] [consumer test]' \
  $'2026/12/22 10:25:55:288 812\tZelkOrva=2.5.1' \
  $'2026/12/22 10:25:56 813\tReason=Update check' \
  $'2026/12/22 10:25:56 813\tComputerName=WS-0417' \
  $'2026/12/22 10:25:56 813\tVendorID=3 [Tavrin]' \
  $'2026/12/22 10:25:56 813\tVendorError=-5 [Network unreachable]' \
  $'2026/12/22 10:25:57:7 814\tReason=Fatal error' \
  $'2026/12/22 10:25:57:7 814\tVendorID=7' \
  $'2026/12/22 10:25:57:7 814\tVendorError=5 [the caller\'s words, with a comma]' \
  $'2026/12/22 10:25:58:450 815\tReason=Fatal error' \
  $'2026/12/22 10:25:58:450 815\tVendorError=12' \
  $'2026/12/22 10:25:59:45 816\tReason=Fatal error' \
  $'2026/12/22 10:25:59:45 816\tVendorID=1 [ZelkOrva]' \
  $'2026/12/22 10:25:59:45 816\tVendorError=12 [Disk full] [a] [b]' >"$work/logs/shapes.log"
same_as_json "error log" "$work/logs/shapes.log" zelk_error_log "$error_fields"
# The format cannot ask the error-code table: where a single bracket (or
# the first of several) is the table's description, it decides as JSON does
# without a table (the table's when the component has a name).
mkdir -p "$work/no-table"
printf '%s\n' \
  $'2026/12/22 10:25:55:288 817\tReason=Fatal error' \
  $'2026/12/22 10:25:55:288 817\tVendorID=1 [ZelkOrva]' \
  $'2026/12/22 10:25:55:288 817\tVendorError=13 [a] [b] [c]' \
  $'2026/12/22 10:25:56:288 818\tReason=Fatal error' \
  $'2026/12/22 10:25:56:288 818\tVendorID=1 [ZelkOrva]' \
  $'2026/12/22 10:25:56:288 818\tVendorError=13 [not in the table]' >"$work/logs/edges.log"
same_as_json "error log, JSON without a table" "$work/logs/edges.log" zelk_error_log "$error_fields" "$work/no-table"
same_as_json "error log the library wrote" "$log" zelk_error_log "$error_fields"

printf '%s\n' '2026/12/22 10:25:55:288 6377 [Tavrin] cache rebuilt ' '2026/12/22 10:25:56 6377 [None] a [bracket] ' \
  '2026/12/22 10:25:56:9 6377 [ZelkOrva] one digit ' >"$work/logs/debug.log"
same_as_json "debug log" "$work/logs/debug.log" zelk_debug_log "pid, stamp, component, message"
same_as_json "debug log the library wrote" "$work/logs/ZelkDebug.log" zelk_debug_log "pid, stamp, component, message"

perf_fields="pid, os, computer_name, util_version, pair1, pair2, component, data5"
printf '%s\n' '2026/12/22,10:25:55:288,6379,6.2.9200.,WS-0417,1.0.0,open:project,load:250,[Tavrin],1532,' \
  '2026/12/22,10:25:56,6379,6.2.9200.,WS-0417,1.0.0,a:b,c:d,[None],e,' >"$work/logs/perf.csv"
same_as_json "performance log" "$work/logs/perf.csv" zelk_perf_log "$perf_fields"
same_as_json "performance log the library wrote" "$work/logs/ZelkPerfLog.csv" zelk_perf_log "$perf_fields"

[ "$failures" -eq 0 ] && echo "lnav reads the three logs with the format's fields"
exit $((failures > 0))
