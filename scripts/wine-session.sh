#!/usr/bin/env bash
# wine-session.sh start|stop PREFIX
# Runs one wineserver for a whole test run, so that test programs start fast.
# The first Wine program of a session starts Wine's services, which inherit
# its output: started by a test, they would hold the test's output pipe open,
# and CTest would wait for them. So the session is started here, with its
# output sent nowhere. The server ends by itself 30 s after its last program.
set -euo pipefail
action=${1:?start or stop}
export WINEPREFIX=${2:?Wine prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wineserver=/usr/lib/wine/wineserver64

case "$action" in
  start)
    "$wineserver" -p30 </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot.exe </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
