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
. "$golden/fixtures.sh"

# make_network OUTPUT DESCRIPTION (relative to tests/golden)
make_network() { "$gen" "$golden/$2" "$1"; }

fixtures_from_list "$here/list" onnx make_network "$mode"
