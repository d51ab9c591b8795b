#!/usr/bin/env bash
# check-docs.sh ZELKLOG MAN_PAGE COMPLETION
# The installed man page and bash completion against what the tool's --help
# says today: every command has its section in the page with each of its
# options, and the completion offers exactly the commands and each command's
# options. A command or option added to the tool and lost on the way fails.
set -uo pipefail
zelklog=$1 man_page=$2 completion=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

commands=$("$zelklog" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
[ -n "$commands" ] || { echo "FAILED: zelklog --help lists no commands"; exit 1; }

# -h,--help and --log PATH give -h, --help and --log.
options_of() {
  "$zelklog" "$@" --help | sed -n '/^Options:/,/^$/p' |
    grep -oE '^  (-[A-Za-z0-9],)?--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ' | tr ',' '\n' | sort -u
}

# The page as man shows it, in plain ASCII and without line breaks in options.
rendered=$(LC_ALL=C MANWIDTH=250 man -l -P cat "$man_page" 2>&1) || fail "man cannot render $man_page"
section_of() {  # the text of one command's section
  awk -v head="   zelklog $1" '$0 == head {on = 1; next} /^   zelklog / {on = 0} on' <<<"$rendered"
}
for command in $commands; do
  section=$(section_of "$command")
  [ -n "$section" ] || { fail "the man page has no section for zelklog $command"; continue; }
  for option in $(options_of "$command"); do
    grep -qF -- "$option" <<<"$section" || fail "the man page's zelklog $command lacks $option"
  done
done
for option in $(options_of); do
  grep -qF -- "$option" <<<"$rendered" || fail "the man page lacks the top-level $option"
done

# What the completion offers for the words typed so far (the last one is
# the word being completed).
# shellcheck source=/dev/null
source "$completion"
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zelklog
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
expected=$( (printf '%s\n' $commands; options_of) | sort -u)
[ "$(offers zelklog '')" = "$expected" ] ||
  fail "zelklog <TAB> offers '$(offers zelklog '' | tr '\n' ' ')', not '$(tr '\n' ' ' <<<"$expected")'"
for command in $commands; do
  expected=$(options_of "$command")
  [ "$(offers zelklog "$command" -)" = "$expected" ] ||
    fail "zelklog $command -<TAB> offers '$(offers zelklog "$command" - | tr '\n' ' ')', not '$(tr '\n' ' ' <<<"$expected")'"
done
# Option values: the choices the help lists, file names for paths, zone
# names for --tz, and nothing (no file names) for numbers, times and texts.
# Run in a folder with one file, which file-name completion would offer.
scratch=$(mktemp -d) && trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && : >app.log || { echo "FAILED: no scratch folder"; exit 1; }
value_offers() { offers "$@" | tr '\n' ' ' | sed 's/ $//'; }
check_value() {  # expected words...
  local expected=$1 got
  shift
  got=$(value_offers "$@")
  [ "$got" = "$expected" ] || fail "'$*<TAB>' offers '$got', not '$expected'"
}
for command in $commands; do
  # The options whose help lists their values: --kind KIND:{error,debug,perf}.
  while read -r option list; do
    [ -n "$option" ] || continue
    check_value "$(tr ',' '\n' <<<"$list" | sort -u | tr '\n' ' ' | sed 's/ $//')" zelklog "$command" "$option" ''
  done < <("$zelklog" "$command" --help | sed -n '/^Options:/,/^$/p' |
    sed -nE 's/^  (-[A-Za-z0-9],)?(--[A-Za-z0-9-]+) [A-Z]+:\{([^}]*)\}.*/\2 \3/p')
done
check_value "debug error perf" zelklog show --kind ''
check_value "error" zelklog stats --kind e
check_value "debug error perf" zelklog show --kind = ''  # --kind=<TAB>: bash splits at '='
check_value "perf" zelklog show --kind = p
for words in "show --since" "show --until" "stats --since" "show -n" "show --lines" "show --pid" \
  "show --grep" "error --vendor" "error --description" "rotate --keep"; do
  # shellcheck disable=SC2086
  check_value "" zelklog $words ''
done
check_value "app.log" zelklog error --log a
check_value "app.log" zelklog show a
check_value "app.log" zelklog show --json --kind error a
check_value "app.log" zelklog show --since today a
if [ -f /usr/share/zoneinfo/Europe/Berlin ] && [ -z "${TZDIR:-}" ]; then
  check_value "Europe/Berlin" zelklog show --tz Europe/Berl
  check_value "UTC" zelklog stats --tz UT
fi

first=$(head -n1 <<<"$commands")
[ "$(offers zelklog "${first:0:2}")" = "$(grep "^${first:0:2}" <<<"$commands" | sort -u)" ] ||
  fail "zelklog ${first:0:2}<TAB> does not offer the commands that start so"

[ "$failures" -eq 0 ] && echo "man page and completion match zelklog --help ($(wc -w <<<"$commands") commands)"
exit $((failures > 0))
