#!/bin/sh
# tools/ensure-deps waits for a package manager's lock held by another
# process, says so, and gives up after its time; apt-get is a stub that
# records its calls, the lock a file of our own.
set -eu
[ "$(id -u)" -eq 0 ] || { echo "ensure-deps installs only as root"; exit 77; }
ensure_deps=$(cd "$(dirname "$0")/../.." && pwd)/tools/ensure-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >> "%s/apt-calls"\n' "$work" > "$work/bin/apt-get"
chmod +x "$work/bin/apt-get"
: > "$work/lock"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Holds the lock for $1 seconds in the background, once it is really held.
hold_lock() {
  flock --close "$work/lock" sleep "$1" &
  holder=$!
  i=0
  until lslocks --raw --noheadings --output PATH | grep -qx "$work/lock"; do
    i=$((i + 1)); [ "$i" -lt 100 ] || fail "the stub never held the lock"; sleep 0.02
  done
}

run() {
  PATH="$work/bin:$PATH" ENSURE_DEPS_LOCKS="$work/lock" ENSURE_DEPS_LOCK_WAIT="$1" \
    "$ensure_deps" vorna-test-no-such-package > "$work/out" 2>&1
}

# Released in time: it waits, says so, then installs.
hold_lock 2
run 30 || fail "ensure-deps failed: $(cat "$work/out")"
grep -q "^Waiting for the package manager: process $holder (flock) holds its lock" "$work/out" ||
  fail "no word of the wait: $(cat "$work/out")"
grep -qx "\-o DPkg::Lock::Timeout=30 install -y --no-install-recommends vorna-test-no-such-package" \
  "$work/apt-calls" || fail "apt-get not run as expected: $(cat "$work/apt-calls")"
wait "$holder"

# Held too long: it gives up with a reason and installs nothing.
rm -f "$work/apt-calls"
hold_lock 3
if run 1; then fail "ensure-deps did not give up"; fi
grep -q "still busy after 1 s (process $holder)" "$work/out" || fail "no reason given: $(cat "$work/out")"
[ ! -e "$work/apt-calls" ] || fail "apt-get ran while the lock was held"
kill "$holder"
{ wait "$holder"; } 2> /dev/null || true

# Nothing holds it: no word of a wait.
rm -f "$work/apt-calls"
run 30 || fail "ensure-deps failed: $(cat "$work/out")"
if grep -q Waiting "$work/out"; then fail "waited for a free lock"; fi
echo "ensure-deps waits for the lock"
