# Sourced by the literal tests: checks each specification without a log and
# with one, and requires both runs to agree. Without a log the checker takes
# its fast paths; with one it takes the general path step by step.
#
# Before sourcing, set `bin` (the torvane binary) and `log_level` (the
# logging level of the logged run). Sourcing makes a scratch folder, removed
# on exit, and enters it.
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
cd "$scratch" || exit 2
pass=0; fail=0

# case_ NAME TEXT EXIT: the plain run ends with EXIT; both runs give the
# same exit code and output and byte-identical interface files, and a
# successful check writes one.
case_() {
  local name=$1 text=$2 want=$3
  mkdir -p "$name/plain" "$name/logged"
  printf '%b' "$text" > "$name/plain/spec.trv"
  cp "$name/plain/spec.trv" "$name/logged/spec.trv"
  (cd "$name/plain" && "$bin" check -s spec.trv > out 2>&1 < /dev/null; echo $? > rc)
  (cd "$name/logged" && "$bin" --logging "$log_level" --redirect-logs "$scratch/$name.log" check -s spec.trv > out 2>&1 < /dev/null; echo $? > rc)
  local ok=1
  if [ "$(cat "$name/plain/rc")" != "$want" ]; then ok=0; echo "--- $name: exit code $(cat "$name/plain/rc"), expected $want"; fi
  if ! cmp -s "$name/plain/rc" "$name/logged/rc" || ! cmp -s "$name/plain/out" "$name/logged/out"; then
    ok=0; echo "--- $name: output differs with a log"; diff "$name/plain/out" "$name/logged/out" | head -20
  fi
  if [ "$want" = 0 ] && [ ! -f "$name/plain/spec.trvo" ]; then ok=0; echo "--- $name: no interface file"; fi
  if [ -f "$name/plain/spec.trvo" ] || [ -f "$name/logged/spec.trvo" ]; then
    if ! cmp -s "$name/plain/spec.trvo" "$name/logged/spec.trvo"; then ok=0; echo "--- $name: interface files differ"; fi
  fi
  if [ $ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); sed 's/^/    | /' "$name/plain/out" | head -20; fi
}
