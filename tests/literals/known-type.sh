#!/usr/bin/env bash
# A vector literal of numbers (whole, decimal, negated) checked against a
# known vector or tensor type is elaborated element by element in its
# solved form, without the metas and constraints the general path gives
# each element; the general path still runs whenever a log is written. Both must agree: for each specification
# below, `check` without a log and with one (MinDetail) must end with the
# same exit code and output and write byte-identical interface files.
#
# usage: known-type.sh TORVANE_BINARY
set -uo pipefail
bin=$(realpath "$1")
log_level=MinDetail
. "$(dirname "${BASH_SOURCE[0]}")/agree.sh"

awk 'BEGIN { printf "v : Vector Rat 1000\nv = ["; for (i = 0; i < 1000; i++) printf "%s%d", (i ? ", " : ""), i; print "]" }' > long.txt
awk 'BEGIN { printf "v : Vector Rat 1000\nv = ["; for (i = 0; i < 1000; i++) printf "%s%s%d.%d", (i ? ", " : ""), (i % 3 ? "" : "-"), i, i % 7; print "]" }' > long-decimal.txt

case_ rat 'v : Vector Rat 3\nv = [0, 1, 2]\n' 0
case_ nat 'v : Vector Nat 3\nv = [0, 1, 9223372036854775807]\n' 0
case_ int 'v : Vector Int 2\nv = [7, 0]\n' 0
case_ long "$(cat long.txt)\n" 0
case_ under-binders 'f : Rat -> Bool -> Vector Rat 2\nf x b = [1, 2]\n' 0
case_ type-synonym 'type V = Vector Rat 2\nv : V\nv = [1, 2]\n' 0
case_ computed-size 'v : Vector Rat (1 + 1)\nv = [1, 2]\n' 0
case_ nested 'v : Vector (Vector Int 2) 2\nv = [[1, 2], [3, 4]]\n' 0
case_ in-let 'v : Vector Rat 2\nv = let y = [1, 2] in y\n' 0
case_ argument 'f : Vector Rat 2 -> Rat\nf v = 0\np : Rat\np = f [1, 2]\n' 0
case_ with-other-elements 'x : Rat\nx = 3\nv : Vector Rat 3\nv = [1, x, 2.5]\n' 0
case_ index-elements 'v : Vector (Index 3) 2\nv = [0, 2]\n' 0
case_ list 'v : List Rat\nv = [1, 2]\n' 0
case_ too-short 'v : Vector Rat 3\nv = [0, 1]\n' 1
case_ too-long 'v : Vector Nat 1\nv = [0, 1]\n' 1
case_ bool-elements 'v : Vector Bool 2\nv = [1, 2]\n' 1
case_ index-too-big 'v : Vector (Index 2) 2\nv = [0, 2]\n' 1
case_ long-decimal "$(cat long-decimal.txt)\n" 0
case_ decimals 'v : Vector Rat 4\nv = [0.5, 1.25, 3, 0.001]\n' 0
case_ negatives-rat 'v : Vector Rat 4\nv = [-1, -0.5, 2, -0]\n' 0
case_ negatives-int 'v : Vector Int 3\nv = [-1, 0, -9223372036854775807]\n' 0
case_ double-negation 'v : Vector Rat 2\nv = [- -1.5, 2]\n' 0
case_ decimal-in-let 'v : Vector Rat 2\nv = let y = [1.5, -2] in y\n' 0
case_ tensor 'v : Tensor Rat [2, 3]\nv = [[1.5, -2, 3], [0, 0.25, -0.5]]\n' 0
case_ tensor-3d 'v : Tensor Int [2, 1, 2]\nv = [[[1, -2]], [[0, 3]]]\n' 0
case_ nested-vectors 'v : Vector (Vector Rat 2) 2\nv = [[1.5, 2], [-3, 4]]\n' 0
case_ nested-with-other-row 'w : Vector Rat 2\nw = [1, 2]\nv : Vector (Vector Rat 2) 2\nv = [w, [-3, 4.5]]\n' 0
case_ decimal-for-int 'v : Vector Int 2\nv = [1.5, 2]\n' 1
case_ negative-for-nat 'v : Vector Nat 2\nv = [-1, 2]\n' 1
case_ decimal-for-index 'v : Vector (Index 3) 1\nv = [0.5]\n' 1
case_ tensor-short-row 'v : Tensor Rat [2, 2]\nv = [[1.5, 2], [3]]\n' 1
case_ tensor-too-deep 'v : Tensor Rat [1, 1]\nv = [[[1.5]]]\n' 1
case_ unknown-size 'f : forallT n . Vector Rat n -> Rat\nf v = 0\np : Rat\np = f [1, 2]\n' 1

echo "known-type literals: $pass passed, $fail failed"
[ "$fail" = 0 ]
