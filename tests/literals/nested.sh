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
log_level=MidDetail
. "$(dirname "${BASH_SOURCE[0]}")/agree.sh"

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
