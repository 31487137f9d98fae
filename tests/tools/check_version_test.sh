#!/bin/sh
# tools/check-version prints the version CMakeLists.txt names and fails
# when NEWS or debian/changelog names another; the upstream tarball, which
# has no debian/, passes on CMakeLists.txt and NEWS alone; given a git ref,
# it reads the files as the ref holds them.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the three files and the script, with the versions given.
tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/tools" "$work/tree/debian"
  cp "$source_dir/tools/check-version" "$work/tree/tools/"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(vorna VERSION %s LANGUAGES CXX)\n' "$1" \
    > "$work/tree/CMakeLists.txt"
  printf 'vorna NEWS\n\n* vorna %s, 2027-01-31\n\nText.\n\n* vorna 1.0.0, 2026-12-25\n' "$2" > "$work/tree/NEWS"
  printf 'vorna (%s) unstable; urgency=medium\n\n  * New release.\n' "$3" > "$work/tree/debian/changelog"
}

tree 1.2.0 1.2.0 1.2.0-1
[ "$("$work/tree/tools/check-version")" = 1.2.0 ] || fail "agreeing versions not printed"
tree 1.2.0 1.2.0 1:1.2.0-3
[ "$("$work/tree/tools/check-version")" = 1.2.0 ] || fail "an epoch and a revision are not the upstream version"

for case in "1.2.0 1.1.0 1.2.0-1 NEWS" "1.2.0 1.2.0 1.1.0-1 debian/changelog" "1.2.0 1.2.0 1.2.0.1-1 debian/changelog"; do
  set -- $case
  tree "$1" "$2" "$3"
  if "$work/tree/tools/check-version" > "$work/out" 2>&1; then fail "$case: passed"; fi
  grep -q "$4" "$work/out" || fail "$case: the message does not name $4: $(cat "$work/out")"
done

tree 1.2.0 1.2.0 1.1.0-1
rm -r "$work/tree/debian"
[ "$("$work/tree/tools/check-version")" = 1.2.0 ] || fail "the tree without debian/ failed"
# A ref: the committed files count, not the ones changed since (where git
# is installed: a package build need not have it).
if command -v git > /dev/null; then
  tree 1.2.0 1.2.0 1.2.0-1
  (cd "$work/tree" && git init -q && git add -A &&
    git -c user.name=test -c user.email=test@example.invalid commit -qm release)
  sed -i 's/1\.2\.0/1.3.0/' "$work/tree/CMakeLists.txt"
  if "$work/tree/tools/check-version" > /dev/null 2>&1; then fail "the changed tree passed"; fi
  [ "$("$work/tree/tools/check-version" HEAD)" = 1.2.0 ] || fail "HEAD's files were not the ones read"
else
  echo "no git: the ref case is left out"
fi
echo "check-version holds the three versions together"
