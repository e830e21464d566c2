#!/usr/bin/env bash
# Times `torvane check -t Linearity` and `-t Polarity` on properties whose
# relation constraints form one long chain (a sum of n quantified terms, a
# vector literal of n elements) and prints a Markdown table of seconds and
# peak MiB. The solver decides one link of such a chain per pass of the
# checker's loop, so the time grows faster than n. Each run is cut off after
# --limit seconds ("timeout").
#
# usage: bench/diagnostic.sh [--torvane PATH] [--limit SECONDS]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start diagnostic.sh 120 2,9 "$@"

python3 - <<'PY'
for n in (100, 200, 400, 800):
    with open(f"sum-{n}.trv", "w") as f:
        f.write("@property\np : Bool\np = forall (x : Rat) . " + " + ".join(["x"] * n) + " >= 0\n")
    with open(f"vector-{n}.trv", "w") as f:
        f.write("@property\np : Bool\np = forall (x : Rat) . [" + ", ".join(["x"] * n) + "] ! 0 >= 0\n")
PY
"$torvane" check -s sum-100.trv > /dev/null 2>&1  # installs the standard library

echo "| input | system | seconds | peak MiB |"
echo "|---|---|---|---|"
for input in sum-100 sum-200 sum-400 sum-800 vector-100 vector-200 vector-400 vector-800; do
  for system in Linearity Polarity; do
    result=$("$gnu_time" -f '%e %M' timeout "$limit" "$torvane" check -s "$input.trv" -t "$system" 2>&1 > /dev/null | tail -1)
    status=${PIPESTATUS[0]}
    read -r seconds kib <<< "$result"
    if [ "$status" = 124 ] || [ "${seconds:-}" = "" ]; then seconds=timeout; fi
    echo "| $input | $system | $seconds | $(( ${kib:-0} / 1024 )) |"
  done
done
