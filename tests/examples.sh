#!/usr/bin/env bash
# Checks every example specification, compiles the examples as they are, to
# both query formats and to every loss function, into scratch folders, and
# checks each block marked ```trv of the given Markdown files (each is a
# whole specification) with `torvane check`, so the documents cannot rot.
# Nothing is written into the repository: everything checked is copied first
# (checking writes an interface file beside the specification).
# usage: examples.sh TORVANE_BINARY EXAMPLES_ROOT [MARKDOWN_FILE...]
set -euo pipefail
bin=$(realpath "$1"); root=$(realpath "$2"); shift 2
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/.torvane"

cp -R "$root" "$scratch/examples"
while IFS= read -r -d '' spec; do
  if ! ( cd "$(dirname "$spec")" && "$bin" check -s "$(basename "$spec")" > /dev/null ); then
    echo "examples.sh: ${spec#"$scratch"/} does not check" >&2
    exit 1
  fi
done < <(find "$scratch/examples" -name '*.trv' -print0)

for format in MarabouQueries VNNLibQueries; do
  ( cd "$scratch/examples/collision-avoidance" &&
    "$bin" compile -t "$format" -s collision-avoidance.trv -o "$scratch/ca-$format" \
      --network controller:controller.onnx 2> /dev/null )
  test -f "$scratch/ca-$format/.trv-cache-index"
done
for logic in TorvaneLoss DL2Loss GodelLoss LukasiewiczLoss ProductLoss YagerLoss; do
  "$bin" compile -t "$logic" -s "$scratch/examples/loss-function/monotone-scorer.trv" \
    -o "$scratch/loss-$logic.txt" 2> /dev/null
  test -s "$scratch/loss-$logic.txt"
done
echo "examples compiled"

# Block k of FILE goes to <scratch>/docs/<FILE's name>-<k>.trv.
mkdir -p "$scratch/docs"
for doc in "$@"; do
  name=$(basename "$doc" .md)
  awk -v out="$scratch/docs/$name-" '
    /^```trv[ \t]*$/ { k++; file = out k ".trv"; inside = 1; printf "" > file; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
  ' "$doc"
  count=0
  for spec in "$scratch/docs/$name"-*.trv; do
    [ -e "$spec" ] || continue
    count=$((count + 1))
    if ! out=$(cd "$scratch/docs" && "$bin" check -s "$(basename "$spec")" 2>&1); then
      k=${spec##*-}
      echo "examples.sh: \`\`\`trv block ${k%.trv} (counted from 1) of $doc does not check:" >&2
      echo "$out" >&2
      exit 1
    fi
  done
  if [ "$count" = 0 ]; then echo "examples.sh: $doc has no \`\`\`trv block" >&2; exit 1; fi
  echo "$count blocks of $(basename "$doc") checked"
done
