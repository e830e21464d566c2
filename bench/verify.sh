#!/usr/bin/env bash
# Measures the verification driver's own cost per query: a folder of N
# queries that the test verifier answers at once (one single property each)
# is verified with `torvane verify`, and the same N query files are then
# given to the verifier directly, one process after another (from a shell
# loop, which also starts one process per query). The
# difference, divided by N, is what `verify` adds to each verifier call
# (plan reading, process start-up and draining, result and status output).
# Two verifiers: a shell script that answers "unsat" at once, and the test
# verifier (which loads the network and starts Z3 for every query).
set -uo pipefail

usage() {
  cat <<'USAGE'
usage: bench/verify.sh --torvane PATH --verifier PATH --onnx-gen PATH [--queries N]

  --torvane PATH    the torvane binary
  --verifier PATH   torvane-test-verifier
  --onnx-gen PATH   torvane-onnx-gen (writes the network)
  --queries N       number of queries (default 1000)

Prints a Markdown table on standard output. Exits 1 when a run fails, 2 on a
usage error.
USAGE
}

torvane=""; verifier=""; onnxgen=""; n=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --torvane) torvane=${2:-}; shift 2 ;;
    --verifier) verifier=${2:-}; shift 2 ;;
    --onnx-gen) onnxgen=${2:-}; shift 2 ;;
    --queries) n=${2:-}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "verify.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
for b in "$torvane" "$verifier" "$onnxgen"; do
  if [ -z "$b" ] || [ ! -x "$b" ]; then echo "verify.sh: missing binary '$b'" >&2; usage >&2; exit 2; fi
done
torvane=$(realpath "$torvane"); verifier=$(realpath "$verifier"); onnxgen=$(realpath "$onnxgen")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-bench-verify.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export TORVANE_PATH="$scratch/user"

printf 'input 2\ndense 2 1 1 1 : 0\nrelu\n' > f.description
"$onnxgen" f.description f.onnx >/dev/null || exit 1
cat > spec.trv <<SPEC
@network
f : Vector Rat 2 -> Vector Rat 1

@property
p : Vector Bool $n
p = foreach i . forall x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) => f x ! 0 < 3
SPEC
"$torvane" compile -t MarabouQueries -s spec.trv -o queries --network f:f.onnx > /dev/null || exit 1

now() { date +%s.%N; }

# An answer at once, to show the driver's cost with as little noise from
# the verifier as possible.
printf '#!/bin/sh\necho unsat\n' > instant
chmod +x instant

printf '| verifier | queries | verify s | verifier alone s | overhead ms per query |\n|---|--:|--:|--:|--:|\n'
measure() { # label, verifier
  local label=$1 program=$2 start end verify_s direct_s calls
  rm -f queries/*.trv-result
  start=$(now)
  "$torvane" verify -v Marabou -s queries --verifier-location "$program" > verify.out ||
    { echo "verify.sh: verify failed with $label" >&2; exit 1; }
  end=$(now)
  verify_s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  calls=$(grep -c "result:" verify.out)
  [ "$calls" = "$n" ] || { echo "verify.sh: expected $n results with $label, got $calls" >&2; exit 1; }
  start=$(now)
  for q in queries/*-query*.txt; do
    "$program" f.onnx "$q" > /dev/null || { echo "verify.sh: $label failed on $q" >&2; exit 1; }
  done
  end=$(now)
  direct_s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  awk -v l="$label" -v n="$n" -v v="$verify_s" -v d="$direct_s" \
    'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f |\n", l, n, v, d, (v - d) * 1000 / n }'
}
measure "shell script answering unsat" "$scratch/instant"
measure "torvane-test-verifier" "$verifier"
