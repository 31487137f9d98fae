#!/bin/sh
# The shipped examples as a sysop uses them: the example vorna.cfg (its CR LF
# lines, its notes after line 2) with line 1 pointed at a scratch node
# directory, and the cron script sending through the built vorna: every node
# once, a locked node tried again until the lock goes, a node that cannot
# take the message not tried again.
set -u
examples=${1:?the examples directory}
vorna=${2:?the vorna binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bbs/NODES" "$work/bin"
# Each run of vorna is counted.
cat > "$work/bin/vorna" <<SHIM
#!/bin/sh
echo "\$*" >> "$work/runs"
exec "$vorna" "\$@"
SHIM
chmod 755 "$work/bin/vorna"
# Line 1 as a DOS name of the scratch directory; the rest as shipped.
dos_dir=$(printf 'C:%s\\NODES' "$work/bbs" | tr / '\\')
{ printf '%s\r\n' "$dos_dir"; sed 1d "$examples/vorna.cfg"; } > "$work/bbs/vorna.cfg"
[ "$(sed -n 2p "$examples/vorna.cfg" | od -An -c | tr -d ' \n')" = 'N\r\n' ] ||
  fail "line 2 of the example vorna.cfg does not end with CR LF"

notice() { PATH="$work/bin:$PATH" VORNA_NOTICE_PAUSE=1 VORNA_NOTICE_TRIES=3 \
  sh "$examples/vorna-notice" "$work/bbs" 'Down at midnight' "$@"; }
messages() { grep -c 'Down at midnight' "$work/bbs/NODES/$1" 2> /dev/null || echo 0; }

# Every node once.
notice 2> "$work/err" || fail "a plain run failed: $(cat "$work/err")"
for n in 1 2 3; do [ "$(messages NODE$n.RA)" = 1 ] || fail "NODE$n.RA has $(messages NODE$n.RA) notices"; done
[ "$(wc -l < "$work/runs")" -eq 3 ] || fail "vorna ran $(wc -l < "$work/runs") times for 3 nodes"

# Node 2 locked by the BBS for longer than vorna waits: tried again, and
# nodes 1 and 3 get the notice once.
: > "$work/runs"
flock "$work/bbs/NODES/NODE2.RA" sleep 4 &
holder=$!
sleep 0.3
notice 2> "$work/err" || fail "a lock that went away still failed: $(cat "$work/err")"
wait "$holder"
for n in 1 2 3; do [ "$(messages NODE$n.RA)" = 2 ] || fail "NODE$n.RA has $(messages NODE$n.RA) notices after the lock"; done
[ "$(grep -c -- '--send 2' "$work/runs")" -ge 2 ] || fail "node 2 was not tried again"

# A node file vorna may not use (a directory): said once, not tried again,
# its status given; the other nodes still served.
: > "$work/runs"
rm "$work/bbs/NODES/NODE3.RA"
mkdir "$work/bbs/NODES/NODE3.RA"
notice 1 3 2> "$work/err"
status=$?
[ "$status" -eq 77 ] || fail "the script ended with $status, not vorna's 77"
[ "$(grep -c -- '--send 3' "$work/runs")" -eq 1 ] || fail "node 3 was tried again"
grep -q 'vorna-notice: node 3 did not get the notice (vorna status 77)' "$work/err" ||
  fail "no word about node 3: $(cat "$work/err")"
[ "$(messages NODE1.RA)" = 3 ] || fail "node 1 was not served"
echo "the example vorna.cfg is read and the cron script retries a lock alone"
