#!/usr/bin/env bash
# Times the elimination of N user variables from one query of M generated
# assertions, one case per process, and prints a Markdown table with the
# wall-clock seconds of the elimination and the process's peak resident
# memory. See bench/README.md.
#
#   bash bench/linear.sh [--bench PATH] [--quick]
set -euo pipefail
bench=build-release/bench/bench_linear_elimination
quick=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ -x "$bench" ]] || { echo "no benchmark program at $bench (build the target bench_linear_elimination)" >&2; exit 1; }

cases=("chain 10 20" "chain 100 200" "chain 1000 1000" "chain 1000 2000" "fm 10 20" "fm 100 200" "fm 1000 2000")
if [[ $quick == 1 ]]; then cases=("chain 10 20" "chain 100 200" "fm 10 20"); fi

echo "| case | N | M | assertions left | steps | seconds | peak memory (MiB) |"
echo "|---|---|---|---|---|---|---|"
status=0
for c in "${cases[@]}"; do
  echo "running $c" >&2
  if out=$("$bench" $c); then
    read -r kind n m left steps secs kib <<<"$out"
    printf '| %s | %s | %s | %s | %s | %s | %.1f |\n' "$kind" "$n" "$m" "$left" "$steps" "$secs" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
  else
    echo "FAILED: $c" >&2
    read -r kind n m <<<"$c"
    echo "| $kind | $n | $m | FAILED | | | |"
    status=1
  fi
done
exit $status
