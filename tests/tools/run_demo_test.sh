#!/bin/sh
# tools/run-demo runs vorna where a vorna.cfg of any case is, else in the
# demo directory beside the binary; the binary is a stub that says where it
# ran.
set -eu
run_demo=$(cd "$(dirname "$0")/../.." && pwd)/tools/run-demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/here"
printf '#!/bin/sh\npwd > "%s/ran-in"\n' "$work" > "$work/bin/vorna"
chmod +x "$work/bin/vorna"
fail() { echo "FAIL: $*" >&2; exit 1; }

for name in vorna.cfg VORNA.CFG Vorna.Cfg; do
  : > "$work/here/$name"
  (cd "$work/here" && "$run_demo" "$work/bin/vorna") > "$work/out"
  [ "$(cat "$work/ran-in")" = "$work/here" ] || fail "$name: ran in $(cat "$work/ran-in")"
  [ ! -s "$work/out" ] || fail "$name: said $(cat "$work/out")"
  rm "$work/here/$name"
done

(cd "$work/here" && "$run_demo" "$work/bin/vorna") > "$work/out"
[ "$(cat "$work/ran-in")" = "$work/bin/demo" ] || fail "no settings: ran in $(cat "$work/ran-in")"
[ "$(od -An -c "$work/bin/demo/vorna.cfg" | tr -s ' ')" = " N O D E S \r \n N \r \n" ] ||
  fail "demo vorna.cfg: $(od -c "$work/bin/demo/vorna.cfg")"
grep -qx "Demo run; node files are in $work/bin/demo/NODES" "$work/out" || fail "closing line: $(cat "$work/out")"
echo "run-demo finds vorna.cfg in any case"
