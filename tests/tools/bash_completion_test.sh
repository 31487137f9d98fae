#!/bin/bash
# The bash completion of vorna, run through bash-completion as bash runs it
# at a Tab: the words as bash splits them (at "=" too), the completion
# function called, its candidates compared. Skips (77) where bash-completion
# is not installed.
set -u
completion=${1:?the completion file}
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "skipped: bash-completion is not installed ($framework is missing)"
  exit 77
fi
# shellcheck source=/dev/null
. "$framework"
# shellcheck source=/dev/null
. "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bbs" "$work/nodes"
: > "$work/notice.txt"
cd "$work" || exit 1

# Outside a Tab, compopt refuses; what it is asked is kept instead.
compopt() { options+="$* "; }

failures=0
# expect CANDIDATES WORD... : the last word is the one completed.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  # As typed: no blank at an "=", which bash splits off as a word.
  COMP_LINE=$1
  local i
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    if [ "${COMP_WORDS[i]}" = = ] || [ "${COMP_WORDS[i - 1]}" = = ]; then
      COMP_LINE+=${COMP_WORDS[i]}
    else
      COMP_LINE+=" ${COMP_WORDS[i]}"
    fi
  done
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  options=
  complete -p vorna > /dev/null 2>&1 || { echo "FAIL: no completion for vorna"; exit 1; }
  _vorna vorna "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$want" ]; then
    echo "FAIL: [$*]: got [$got], want [$want]"
    failures=$((failures + 1))
  fi
}

expect "--directory= --help --send= --version" vorna --
expect "--send=" vorna --se
expect "--version" vorna -C bbs --v
expect "1 2 3 all" vorna --send ''
expect "1 2 3 all" vorna -s ''
expect "all" vorna --send a
expect "1 2 3 all" vorna --send = ''
expect "1,2 1,3" vorna -s 1,
expect "2,1 2,3" vorna --send = 2,
expect "3,1,2" vorna -s 3,1,
expect "bbs nodes" vorna -C ''
expect "bbs" vorna --directory = b
expect "" vorna --help ''
# FILE for --send, abbreviated or not; the screen program takes no words.
expect "nodes notice.txt" vorna --send 1 no
expect "nodes notice.txt" vorna --sen all no
expect "nodes notice.txt" vorna -s1 no
expect "" vorna no

# "--send=" asks for no space behind it.
expect "--send=" vorna --sen
case $options in *nospace*) ;; *) echo "FAIL: --send= is followed by a space"; failures=$((failures + 1)) ;; esac

[ "$failures" -eq 0 ] || exit 1
echo "vorna's completion gives what each case asks for"
