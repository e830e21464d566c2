#!/usr/bin/env bash
# Times `torvane check -s FILE` on the examples and on generated large inputs,
# cold (no interface file beside FILE) and warm (the interface file the cold
# run wrote), with the peak resident memory of each run, and prints a
# Markdown table on standard output. Progress and errors go to standard error.
#
# Every input is copied or generated into a scratch folder, so no interface
# file is written into the repository, and the standard library is installed
# into a scratch user folder (TORVANE_PATH), so the user's own is untouched.
# One warm-up run installs the standard library first; its cost is reported
# on its own line below the table, not in any cold figure.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/check.sh [--torvane PATH] [--quick] [-h]

Times `torvane check -s FILE` cold (no interface file) and warm (interface
file present) on every .trv file under examples/ and on generated inputs (vector literals of
1,000, 10,000 and 100,000 elements, and of 1,000 to 4,000 elements without a
signature; specifications of 50 and 200 declarations), and prints a
Markdown table of seconds and peak MiB.

  --torvane PATH  the torvane binary (default: build/torvane in the repository)
  --quick         skip the 100,000-element vector literal
  -h, --help      show this help

Exits 1 when a check fails (naming the input), 2 on a usage error.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
torvane="$root/build/torvane"
quick=0

while [ $# -gt 0 ]; do
  case "$1" in
    --torvane)
      if [ $# -lt 2 ]; then echo "check.sh: --torvane needs a path" >&2; usage >&2; exit 2; fi
      torvane=$2; shift 2 ;;
    --torvane=*) torvane=${1#--torvane=}; shift ;;
    --quick) quick=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "check.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done

if [ ! -f "$torvane" ] || [ ! -x "$torvane" ]; then
  echo "check.sh: no torvane binary at $torvane (run 'make build' or pass --torvane PATH)" >&2
  exit 2
fi
torvane=$(realpath "$torvane")

gnu_time=/usr/bin/time
if ! "$gnu_time" -f '%e %M' true >/dev/null 2>&1; then
  echo "check.sh: GNU time is needed at $gnu_time (Debian package 'time'; run 'make setup')" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-bench.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/inputs"
# The program creates the user folder itself; its parent must exist.
export TORVANE_PATH="$scratch/home/.torvane"

# run LABEL FILE: runs one check of FILE under GNU time, leaving the
# seconds and peak KiB in $secs and $kib. Returns the check's exit code
# (after saying on standard error which input failed and how).
run() {
  local label=$1 file=$2 stats="$scratch/stats" out="$scratch/out" status
  ( cd "$(dirname "$file")" &&
    "$gnu_time" -o "$stats" -f '%e %M' "$torvane" check -s "$(basename "$file")" \
      > "$out" 2>&1 < /dev/null )
  status=$?
  # GNU time puts a "Command exited with non-zero status" line before the
  # figures when the command fails; the figures are always the last line.
  read -r secs kib < <(tail -n 1 "$stats" 2>/dev/null)
  if [ "$status" -ne 0 ]; then
    echo "check.sh: FAILED: $label: torvane check exited with $status" >&2
    head -n 20 "$out" | sed 's/^/  | /' >&2
    return "$status"
  fi
  return 0
}

# 100000 -> 100,000
grouped() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The interface file of a specification: the same path, extension ".trvo".
interface_of() { echo "${1%.*}.trvo"; }

# The inputs, in table order: "label|size|file".
inputs=()
# Each example is copied alone (checking reads no network or dataset); the
# examples' file names differ.
while IFS= read -r -d '' f; do
  cp "$f" "$scratch/inputs/"
  name=$(basename "$f")
  lines=$(wc -l < "$f")
  inputs+=("${f#"$root"/}|$lines lines|$scratch/inputs/$name")
done < <(find "$root/examples" -name '*.trv' -print0 | sort -z)
sizes=(1000 10000)
[ "$quick" = 1 ] || sizes+=(100000)
for n in "${sizes[@]}"; do
  file="$scratch/inputs/vector-$n.trv"
  bash "$root/bench/gen/vector.sh" "$n" > "$file" || { echo "check.sh: could not generate $file" >&2; exit 1; }
  inputs+=("generated vector literal|$(grouped "$n") elements|$file")
done
# The same literal without a signature: its element type and the instances
# it needs are left open, solved and generalised per element.
for n in 1000 2000 4000; do
  file="$scratch/inputs/unannotated-$n.trv"
  awk -v n="$n" 'BEGIN { printf "x = ["; for (i = 0; i < n; i++) printf "%s%d", (i ? ", " : ""), i; print "]" }' > "$file"
  inputs+=("generated literal without signature|$(grouped "$n") elements|$file")
done
for n in 50 200; do
  file="$scratch/inputs/decls-$n.trv"
  bash "$root/bench/gen/decls.sh" "$n" > "$file" || { echo "check.sh: could not generate $file" >&2; exit 1; }
  inputs+=("generated specification|$n declarations|$file")
done

# Warm-up: installs the standard library into the scratch user folder.
warmup="$scratch/warmup/warmup.trv"
mkdir -p "$(dirname "$warmup")"
printf 'one : Rat\none = 1\n' > "$warmup"
echo "check.sh: warm-up (standard library install) ..." >&2
if ! run "warm-up" "$warmup"; then exit 1; fi
warm_secs=$secs warm_kib=$kib

rows=()
failed=0
for entry in "${inputs[@]}"; do
  IFS='|' read -r label size file <<< "$entry"
  iface=$(interface_of "$file")
  echo "check.sh: $label, $size ..." >&2
  rm -f "$iface"
  if ! run "$label, $size" "$file"; then
    failed=1
    rows+=("| $label | $size | FAILED | | | |")
    continue
  fi
  cold_secs=$secs cold_kib=$kib
  if [ ! -f "$iface" ]; then
    echo "check.sh: note: $label, $size: the cold run wrote no interface file; the warm run checks the text again" >&2
    inode=""
  else
    inode=$(stat -c %i "$iface")
  fi
  if ! run "$label, $size (warm)" "$file"; then
    failed=1
    rows+=("| $label | $size | $cold_secs | FAILED | $(mib "$cold_kib") | |")
    continue
  fi
  if [ -n "$inode" ] && [ "$(stat -c %i "$iface" 2>/dev/null)" != "$inode" ]; then
    echo "check.sh: note: $label, $size: the warm run replaced the interface file instead of reusing it" >&2
  fi
  rows+=("| $label | $size | $cold_secs | $secs | $(mib "$cold_kib") | $(mib "$kib") |")
done

echo "| input | size | cold s | warm s | peak MiB cold | peak MiB warm |"
echo "|---|---|--:|--:|--:|--:|"
printf '%s\n' "${rows[@]}"
echo
echo "Standard library install (first run, on a one-declaration file): $warm_secs s, $(mib "$warm_kib") MiB peak."
echo "Measured with torvane $("$torvane" --version 2>/dev/null | head -n 1) on $(nproc) cores; one run each."

if [ "$failed" = 1 ]; then
  echo "check.sh: some checks failed (see above)" >&2
  exit 1
fi
