#!/bin/sh
# console/console.h holds records only: no header it reaches belongs to a
# file pair whose .cpp reaches console.h back, so no console file pair
# loops through the context. Usage: console_loops_test.sh source-dir
set -eu
src=$1/src
hub=console/console.h

# The project headers a file includes, one a line.
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$1"; }

# Every project header a file reaches, one a line.
reach() {
  seen=" "
  todo=$1
  while [ -n "$todo" ]; do
    set -- $todo
    file=$1
    shift
    todo=$*
    for next in $(includes "$file"); do
      [ -f "$src/$next" ] || continue
      case $seen in *" $next "*) continue ;; esac
      seen="$seen$next "
      todo="$todo $next"
    done
  done
  printf '%s\n' $seen
}

[ -f "$src/$hub" ] || { echo "FAIL: no $src/$hub" >&2; exit 1; }
loops=0
for header in $(reach $hub); do
  source=${header%.h}.cpp
  [ -f "$src/$source" ] || continue
  if reach "$source" | grep -qx "$hub"; then
    echo "FAIL: $hub reaches $header, and $source reaches $hub back" >&2
    loops=$((loops + 1))
  fi
done
[ "$loops" -eq 0 ]
