#!/usr/bin/env bash
# wine-session.sh create|start|stop
#
# Run by the Windows build (cmake/Wine.cmake) with the environment that the
# toolchain file sets for every Wine command: WINEPREFIX, WINESERVER,
# ZELK_WINE_LOADER and Wine's own switches.
#
# create: makes the Wine prefix the Windows tests run in, and marks it ready
#   (WINEPREFIX/.zelk-prefix-ready) only once it is whole. Wine's first boot of
#   a new prefix fails now and then for no reason of ours ("ShellExecuteEx
#   failed: Internal error" from wineboot -i); the prefix is then removed and
#   made again, up to ZELK_WINE_TRIES (default 4) times.
# start: runs one wineserver for a whole test run, so that test programs
#   start fast. The first Wine program of a session starts Wine's services,
#   which inherit its output: started by a test, they would hold the test's
#   output pipe open, and CTest would wait for them. So the session is
#   started here, with its output sent nowhere. The server ends by itself
#   30 s after its last program. A prefix that is missing or was left half
#   made is made first.
# stop: ends the session's wineserver.
set -euo pipefail
action=${1:?create, start or stop}
: "${WINEPREFIX:?set by the build (toolchain file)}" "${WINESERVER:?set by the build (toolchain file)}"
loader=${ZELK_WINE_LOADER:?set by the build (toolchain file)}
wineserver=$WINESERVER
ready=$WINEPREFIX/.zelk-prefix-ready
tries=${ZELK_WINE_TRIES:-4}

# One try at a new prefix. The registry reaches the disk only when the
# prefix's wineserver stops, so the try waits for that.
create_once() {
  local log=$1 status=0
  "$loader" wineboot.exe -i </dev/null >"$log" 2>&1 || status=$?
  "$wineserver" -w </dev/null >>"$log" 2>&1 || true
  [ "$status" -eq 0 ] && [ -s "$WINEPREFIX/system.reg" ]
}

create() {
  [ -e "$ready" ] && return 0
  # A whole prefix that this script did not start to make (one passed in
  # with -DZELK_WINEPREFIX, or made by an older build) is used as it is and
  # never removed.
  local creating=$WINEPREFIX.zelk-creating
  if [ -s "$WINEPREFIX/system.reg" ] && [ ! -e "$creating" ]; then
    touch "$ready"
    return 0
  fi
  local log try
  mkdir -p "$(dirname "$WINEPREFIX")"
  touch "$creating"
  log=$(mktemp "${TMPDIR:-/tmp}/zelk-wineboot.XXXXXX")
  for ((try = 1; try <= tries; try++)); do
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    if create_once "$log"; then
      touch "$ready"
      rm -f "$log" "$creating"
      return 0
    fi
    echo "wine-session.sh: making the Wine prefix $WINEPREFIX failed (try $try of $tries):" >&2
    sed 's/^/  /' "$log" >&2
  done
  rm -f "$log"
  return 1
}

case "$action" in
  create)
    create
    ;;
  start)
    create
    "$wineserver" -p30 </dev/null >/dev/null 2>&1
    # The boot of an existing prefix can stumble the same way as its first
    # one; the tests only need the server, which Wine starts on demand.
    for ((try = 1; try <= tries; try++)); do
      "$loader" wineboot.exe </dev/null >/dev/null 2>&1 && break
      echo "wine-session.sh: wineboot failed (try $try of $tries)" >&2
    done
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 create|start|stop" >&2
    exit 2
    ;;
esac
