#!/usr/bin/env bash
# Writes to standard output a specification of exactly D declarations: one
# network, then groups of small definitions and properties in the style of
# examples/, each group calling the definitions of its own group and of the
# group before it, so checking has real references to resolve. The file is
# meant to check (exit 0).
#
# usage: decls.sh D
set -euo pipefail
d=${1:-}
if ! [[ $d =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: decls.sh D   (D a positive whole number)" >&2
  exit 2
fi
awk -v d="$d" '
# Declaration k (from 1) of group g; each group has six kinds of declaration.
function decl(kind, g,    p) {
  p = g - 1
  if (kind == 0) {
    print "bound" g " : Rat"
    if (g == 0) print "bound" g " = 0.5"
    else print "bound" g " = bound" p " + 0.25"
  } else if (kind == 1) {
    print "inRange" g " : Vector Rat 4 -> Bool"
    print "inRange" g " xs = forall x in xs . -bound" g " <= x <= bound" g
  } else if (kind == 2) {
    print "clip" g " : Rat -> Rat"
    print "clip" g " x = if x > bound" g " then bound" g " else max x (-bound" g ")"
  } else if (kind == 3) {
    print "scaled" g " : Vector Rat 4 -> Vector Rat 4"
    print "scaled" g " xs = foreach i . clip" g " (bound" g " * xs ! i)"
  } else if (kind == 4) {
    print "score" g " : Vector Rat 4 -> Rat"
    if (g == 0) print "score" g " xs = fold (\\x acc -> x + acc) 0 (scorer (scaled" g " xs))"
    else print "score" g " xs = let s = scorer (scaled" g " xs) in max (score" p " xs) (s ! 0 - s ! 1)"
  } else {
    print "@property"
    print "safe" g " : Bool"
    if (g == 0) print "safe" g " = forall xs . inRange" g " xs => score" g " xs <= 2 * bound" g
    else print "safe" g " = forall xs . inRange" g " xs and inRange" p " (scaled" p " xs) =>\n  score" g " xs <= 2 * bound" g " and scorer xs ! 1 >= -bound" p
  }
}
BEGIN {
  printf "-- A generated specification of %d declarations.\n\n", d
  print "@network"
  print "scorer : Vector Rat 4 -> Vector Rat 2"
  for (k = 1; k < d; k++) {
    print ""
    decl((k - 1) % 6, int((k - 1) / 6))
  }
}'
