#!/usr/bin/env bash
# Nested vector literals, with and without a signature, of whole numbers and
# decimals, beside lists: `check` without a log generalises an untyped
# declaration over all its metas in one pass, with a log (MidDetail) one
# meta at a time. Both must agree: the same exit code and output, and
# byte-identical interface files.
#
# usage: nested.sh TORVANE_BINARY
set -uo pipefail
bin=$(realpath "$1")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
cd "$scratch" || exit 2
pass=0; fail=0

# case NAME TEXT EXIT
case_() {
  local name=$1 text=$2 want=$3
  mkdir -p "$name/plain" "$name/logged"
  printf '%b' "$text" > "$name/plain/spec.trv"
  cp "$name/plain/spec.trv" "$name/logged/spec.trv"
  (cd "$name/plain" && "$bin" check -s spec.trv > out 2>&1 < /dev/null; echo $? > rc)
  (cd "$name/logged" && "$bin" --logging MidDetail --redirect-logs "$scratch/$name.log" check -s spec.trv > out 2>&1 < /dev/null; echo $? > rc)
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

# nest DEPTH INNER: INNER inside DEPTH pairs of brackets.
nest() { printf '%*s' "$1" '' | tr ' ' '['; printf '%s' "$2"; printf '%*s' "$1" '' | tr ' ' ']'; }

case_ deep-untyped "x = $(nest 40 1)\n" 0
case_ deep-decimal "x = $(nest 40 -2.5)\n" 0
case_ deep-typed "x : Vector (Vector (Vector (Vector Rat 1) 1) 1) 1\nx = $(nest 4 0.5)\n" 0
case_ rows-shared 'x : Vector (Vector Rat 1) 3\nx = [[1], [2], [3]]\ny = [[x, x]]\n' 0
case_ under-binder 'f : Rat -> Vector (Vector Rat 1) 1\nf r = [[r]]\ng r = [f r, [[2]]]\n' 0
case_ list-of-vectors 'x : List (Vector Rat 1)\nx = [[1], [2.5]]\n' 0
case_ vector-of-lists 'x : Vector (List Nat) 2\nx = [[1, 2], []]\n' 0
case_ ragged 'x : Vector (Vector Rat 1) 2\nx = [[1], [2, 3]]\n' 1
case_ too-deep 'x : Vector (Vector Rat 1) 1\nx = [[[1]]]\n' 1
case_ deep-bool "x = $(nest 30 True)\n" 0
case_ deep-bool-as-rat "x : Vector (Vector Rat 1) 1\nx = [[True]]\n" 1
# Rows of more than one element leave their element types open.
case_ wide-untyped 'x = [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]\n' 1

echo "nested literals: $pass passed, $fail failed"
[ "$fail" = 0 ]
