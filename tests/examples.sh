#!/usr/bin/env bash
# Compiles the examples as they are, to both query formats, into scratch
# folders, and checks that each wrote its cache index.
# usage: examples.sh TORVANE_BINARY EXAMPLES_ROOT
set -euo pipefail
bin=$(realpath "$1"); root=$(realpath "$2")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/.torvane"
for format in MarabouQueries VNNLibQueries; do
  ( cd "$root/collision-avoidance" &&
    "$bin" compile -t "$format" -s collision-avoidance.trv -o "$scratch/ca-$format" \
      --network controller:controller.onnx 2> /dev/null )
  test -f "$scratch/ca-$format/.trv-cache-index"
done
for logic in TorvaneLoss DL2Loss GodelLoss LukasiewiczLoss ProductLoss YagerLoss; do
  "$bin" compile -t "$logic" -s "$root/loss-function/monotone-scorer.trv" -o "$scratch/loss-$logic.txt" 2> /dev/null
  test -s "$scratch/loss-$logic.txt"
done
echo "examples compiled"
