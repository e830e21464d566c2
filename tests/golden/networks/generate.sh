#!/usr/bin/env bash
# Makes the network files of the golden cases with the test networks'
# generator (torvane-onnx-gen), from the descriptions that `list` names.
#
#   generate.sh GENERATOR            (re)writes every listed file
#   generate.sh GENERATOR --check    fails when a listed file differs from what
#                                    the generator makes, or when a network
#                                    file of the golden cases is not listed
#
# A new case that passes a network: give its file a line in `list` (an
# existing description, or a new one in this folder) and run the first form.
set -uo pipefail
gen=$(realpath "$1"); mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd); golden=$(dirname "$here")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
failures=0
declare -A listed=()
while read -r file description rest; do
  case "$file" in ''|'#'*) continue ;; esac
  listed[$file]=1
  [ "$description" = - ] && continue
  if ! "$gen" "$golden/$description" "$scratch/made.onnx" > /dev/null; then
    echo "cannot make $file from $description"; failures=$((failures + 1)); continue
  fi
  if [ "$mode" = --check ]; then
    cmp -s "$scratch/made.onnx" "$golden/$file" ||
      { echo "$file is not what $description makes (run: $0 GENERATOR)"; failures=$((failures + 1)); }
  else
    cp "$scratch/made.onnx" "$golden/$file"
  fi
done < "$here/list"
if [ "$mode" = --check ]; then
  while IFS= read -r -d '' found; do
    file=${found#"$golden"/}
    [ -n "${listed[$file]:-}" ] || { echo "$file is not listed in networks/list"; failures=$((failures + 1)); }
  done < <(find "$golden" -name '*.onnx' -type f -print0)
fi
[ "$failures" = 0 ]
