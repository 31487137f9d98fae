#!/bin/sh
# Every test selection the docs and CI show (a --gtest_filter on one of the
# test programs, a ctest -R, -L or -LE) selects at least one test: a filter
# that matches nothing still says PASSED.
# Usage: doc_examples_test.sh source-dir build-dir
set -eu
source_dir=$1
build_dir=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
unquote() { sed "s/^'//; s/'\$//"; }

files=$(cd "$source_dir" && ls README.md CONTRIBUTING.md docs/*.md docs/*.1 .ci/run 2>/dev/null)
found=0
for file in $files; do
  examples=$(grep -o "vorna_[a-z0-9_]*tests --gtest_filter=[^ )]*" "$source_dir/$file" || true)
  for example in $examples; do
    case $example in
      vorna_*) program=$example; continue ;;
    esac
    filter=$(printf '%s\n' "${example#--gtest_filter=}" | unquote)
    count=$("$build_dir/tests/$program" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)
    [ "$count" -gt 0 ] || fail "$file: $program --gtest_filter='$filter' selects no test"
    echo "$file: $program --gtest_filter='$filter': $count tests"
    found=$((found + 1))
  done
  # ctest's label and name selections, with their argument.
  selections=$(grep -oE "ctest -(R|L|LE) ('[^']*'|[^ \`]+)" "$source_dir/$file" | sed 's/^ctest //' || true)
  printf '%s\n' "$selections" | while read -r option argument; do
    [ -n "$option" ] || continue
    argument=$(printf '%s\n' "$argument" | unquote)
    count=$(cd "$build_dir" && ctest -N "$option" "$argument" | sed -n 's/^Total Tests: //p')
    [ "${count:-0}" -gt 0 ] || fail "$file: ctest $option '$argument' selects no test"
    echo "$file: ctest $option '$argument': $count tests"
  done
  found=$((found + $(printf '%s' "$selections" | grep -c . || true)))
done
[ "$found" -gt 0 ] || fail "no test selection found in the docs: the search no longer matches them"
