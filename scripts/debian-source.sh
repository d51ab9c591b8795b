# Sourced by the scripts that build a Debian source package for MinGW:
# fetch_debian_source PACKAGE SOURCE-PACKAGE DIR-VAR fetches the source of
# the version of PACKAGE installed on this machine (so both platforms build
# against the same source) into $cache/src and sets DIR-VAR to its folder.
# Needs $cache and the sudo_cmd array.

has_deb_src() {
  grep -qsE '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

# Source entries for the suites the machine already uses, in a file of their own.
add_deb_src() {
  local added=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'function flush() {
           if (binary && stanza != "") printf "%s\n", stanza
           stanza = ""; binary = 0
         }
         /^[[:space:]]*$/ { flush(); next }
         /^#/ { next }
         $1 == "Types:" {
           for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1
           $0 = "Types: deb-src"
         }
         { stanza = stanza $0 "\n" }
         END { flush() }' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelk-deb-src.sources >/dev/null
    echo "install-deps: added /etc/apt/sources.list.d/zelk-deb-src.sources"
    added=1
  fi
  if [ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelk-deb-src.list >/dev/null
    echo "install-deps: added /etc/apt/sources.list.d/zelk-deb-src.list"
    added=1
  fi
  if [ "$added" -eq 0 ]; then
    echo "install-deps: no Debian entries found in /etc/apt to derive deb-src from" >&2
    exit 1
  fi
}

fetch_debian_source() {
  local package=$1 source=$2
  local -n dir=$3
  # The source version: a binary-only rebuild (+b1) has no source of its own.
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$package")
  local upstream=${version#*:}
  upstream=${upstream%-*}
  dir=$cache/src/$source-$upstream
  [ -f "$dir/CMakeLists.txt" ] && return 0
  echo "install-deps: fetching Debian's $source $version source into $cache/src"
  has_deb_src || add_deb_src
  if ! apt-cache showsrc "$source" 2>/dev/null | grep -q "^Package: $source\$"; then
    "${sudo_cmd[@]}" apt-get update
  fi
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -q "$source=$version")
  [ -f "$dir/CMakeLists.txt" ] || { echo "install-deps: no $source source in $dir" >&2; exit 1; }
}
