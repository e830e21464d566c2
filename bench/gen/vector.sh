#!/usr/bin/env bash
# Writes to standard output a specification holding one vector literal of N
# elements, the way a dataset is written inline:
#   v : Vector Rat N
#   v = [0, 1, ..., N-1]
# The literal is broken into indented lines of 20 elements (layout does not
# apply inside brackets).
#
# usage: vector.sh N
set -euo pipefail
n=${1:-}
if ! [[ $n =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: vector.sh N   (N a positive whole number)" >&2
  exit 2
fi
awk -v n="$n" 'BEGIN {
  printf "-- A vector literal of %d element%s.\n\n", n, (n == 1 ? "" : "s")
  printf "v : Vector Rat %d\n", n
  printf "v = ["
  for (i = 0; i < n; i++) {
    if (i > 0) printf (i % 20 == 0) ? ",\n  " : ", "
    printf "%d", i
  }
  printf "]\n"
}'
