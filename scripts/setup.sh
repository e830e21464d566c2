#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Safe to run repeatedly; needs root (or sudo) only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgmp-dev libmpfr-dev
  rapidjson-dev libcli11-dev libfmt-dev libxxhash-dev
  # the allocator of release builds (optional: the build links without it)
  libjemalloc-dev
  libgtest-dev libbenchmark-dev
  # torvane reads the input and output shapes of ONNX network files; the
  # tests' ONNX generator writes whole models
  libonnx-dev libprotobuf-dev
  # tests only: the Z3-based test verifier
  libz3-dev
  time
  # benchmarks only: the yardstick script of bench/compile.sh, run with
  # /usr/bin/python3 (Debian's interpreter, which this package serves)
  python3-numpy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
