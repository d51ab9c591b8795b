#!/usr/bin/env bash
# Installs what building and testing zelkerrorLog needs on Debian 12, and only
# what is missing: Debian's packages, then (unless --no-mingw-deps) a MinGW
# build of Debian's pugixml and re2 sources for the Windows build.
# Safe to run again: it says what it installs and does nothing when all is there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

packages=(
  cmake make ninja-build g++ dpkg-dev
  libpugixml-dev libutfcpp-dev libcli11-dev nlohmann-json3-dev libre2-dev
  googletest libgtest-dev libbenchmark-dev
  # zelklog reads rotated gzip logs; its shipping recipe is tested against rsyslog
  zlib1g-dev libz-mingw-w64-dev rsyslog
  # zelklog ship: TLS through OpenSSL; its tests run rsyslogd with imrelp
  libssl-dev openssl rsyslog-relp
  # the man page, and the package and lnav format tests (jq compares lnav's
  # fields with the tool's JSON)
  help2man lintian lnav jq
  g++-mingw-w64-x86-64-posix wine64
  # the tables of the MinGW build of re2 are made from Debian's Unicode data
  unicode-data python3-six
  # fuzzing (libFuzzer comes with clang's runtime) and memcheck runs
  clang libclang-rt-14-dev valgrind
)

build_mingw_deps=1
for arg in "$@"; do
  case "$arg" in
    --no-mingw-deps) build_mingw_deps=0 ;;
    *) echo "usage: $0 [--no-mingw-deps]" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

is_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "install-deps: Debian packages present"
fi

if [ "$build_mingw_deps" -eq 1 ]; then
  "$here/build-mingw-pugixml.sh" "${ZELK_MINGW_PREFIX:-$repo/build/deps/mingw}"
  "$here/build-mingw-re2.sh" "${ZELK_MINGW_PREFIX:-$repo/build/deps/mingw}"
fi
