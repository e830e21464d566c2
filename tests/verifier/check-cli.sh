#!/usr/bin/env bash
# Black-box checks of torvane-test-verifier and torvane-onnx-gen: the command
# line contract, the answer layout, the misbehaving modes and bad input.
#
# usage: check-cli.sh VERIFIER GENERATOR
set -uo pipefail
verifier=$(realpath "$1"); gen=$(realpath "$2")
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fails=0

# expect NAME WANTED-EXIT WANTED-STDOUT-FILE -- COMMAND...
expect() {
  local name=$1 want=$2 wantOut=$3; shift 4
  "$@" > out.txt 2> err.txt < /dev/null
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: exit $got, expected $want"; cat out.txt err.txt; fails=$((fails+1)); return
  fi
  if [ -n "$wantOut" ] && ! diff -u "$wantOut" out.txt; then
    echo "FAIL $name: standard output differs"; fails=$((fails+1)); return
  fi
  echo "ok   $name"
}

"$gen" --preset tiny tiny.onnx || { echo "FAIL generator"; exit 1; }

# y0 = relu(x0 + x1) - relu(x0 - x1); with both inputs fixed the answer is
# determined, so the whole text is known.
printf '// Marabou query format\n// generated\nx0 = 0.5\nx1 = 1.5\ny0 >= 2.0' > sat.q
printf 'sat\nInput assignment:\n\tx0 = 0.5\n\tx1 = 1.5\n\nOutput:\n\ty0 = 2.0\n' > sat.want
expect "sat answer layout" 0 sat.want -- "$verifier" tiny.onnx sat.q

printf 'x0 = 0.5\nx1 = 1.5\ny0 >= 2.0000001' > unsat.q
printf 'unsat\n' > unsat.want
expect "unsat answer" 0 unsat.want -- "$verifier" tiny.onnx unsat.q

printf '' > empty.q
expect "a query without constraints is sat" 0 "" -- "$verifier" tiny.onnx empty.q
grep -qx sat out.txt || { echo "FAIL empty query: no sat line"; fails=$((fails+1)); }

# Paths with spaces and a leading dash reach the program unchanged.
cp -- tiny.onnx "-net work.onnx"; cp -- sat.q "-the query"
expect "paths with spaces and a leading dash" 0 sat.want -- "$verifier" "./-net work.onnx" "./-the query"

printf 'usage: torvane-test-verifier NETWORK.onnx QUERY\n' > usage.want
expect "no arguments" 1 usage.want -- "$verifier"
expect "three arguments" 1 usage.want -- "$verifier" tiny.onnx sat.q extra

printf 'Error: missing.onnx: cannot open the network file\n' > missing.want
expect "missing network" 1 missing.want -- "$verifier" missing.onnx sat.q
printf 'Error: missing.q: cannot open the query file\n' > missingq.want
expect "missing query" 1 missingq.want -- "$verifier" tiny.onnx missing.q
mkdir folder
printf 'Error: folder: the query file is a folder\n' > folderq.want
expect "query path is a folder" 1 folderq.want -- "$verifier" tiny.onnx folder
printf 'Error: folder: the network file is a folder\n' > foldern.want
expect "network path is a folder" 1 foldern.want -- "$verifier" folder sat.q
printf 'garbage' > bad.onnx
printf 'Error: bad.onnx: not a readable ONNX model\n' > bad.want
expect "not an ONNX file" 1 bad.want -- "$verifier" bad.onnx sat.q
printf 'x0 >= 0\nx7 <= 1\n' > range.q
printf 'Error: query line 2: x7 does not exist, the network has 2 inputs\n' > range.want
expect "variable out of range" 1 range.want -- "$verifier" tiny.onnx range.q
printf 'x0 < 1\n' > strict.q
printf "Error: query line 1: expected '=', '<=' or '>=', found '<'\n" > strict.want
expect "strict relation refused" 1 strict.want -- "$verifier" tiny.onnx strict.q

# Misbehaving modes.
# (In a subshell whose error stream is dropped, so the shell's own report of
# the kill does not clutter the test log.)
( TORVANE_TEST_VERIFIER_MODE=crash "$verifier" tiny.onnx sat.q > out.txt; exit $? ) 2> /dev/null
status=$?
if [ "$status" = 137 ]; then echo "ok   crash mode (SIGKILL)"; else echo "FAIL crash mode: status $status"; fails=$((fails+1)); fi

printf 'Error: the test verifier was asked to fail\n' > error.want
expect "error mode" 2 error.want -- env TORVANE_TEST_VERIFIER_MODE=error "$verifier" tiny.onnx sat.q
printf 'Welcome to the test verifier\n sat\nSAT\nresult: unknown\n' > garbage.want
expect "garbage mode" 0 garbage.want -- env TORVANE_TEST_VERIFIER_MODE=garbage "$verifier" tiny.onnx sat.q
expect "silent mode" 0 /dev/null -- env TORVANE_TEST_VERIFIER_MODE=silent "$verifier" tiny.onnx sat.q
printf 'sat\n' > satonly.want
expect "sat-only mode" 0 satonly.want -- env TORVANE_TEST_VERIFIER_MODE=sat-only "$verifier" tiny.onnx sat.q
printf 'sat\nInput assignment:\n\tx0 == 1\n\nOutput:\n\ty0 = 0.0\n' > badassign.want
expect "bad-assignment mode" 0 badassign.want -- env TORVANE_TEST_VERIFIER_MODE=bad-assignment "$verifier" tiny.onnx sat.q
printf 'sat\nInput assignment:\n\nOutput:\n' > emptyassign.want
expect "empty-assignment mode" 0 emptyassign.want -- env TORVANE_TEST_VERIFIER_MODE=empty-assignment "$verifier" tiny.onnx sat.q
printf 'sat\nInput assignment:\n\tx0 = 1e999999999999\n\tx1 = 0.0\n\nOutput:\n\ty0 = 0.0\n' > huge.want
expect "huge-exponent mode" 0 huge.want -- env TORVANE_TEST_VERIFIER_MODE=huge-exponent "$verifier" tiny.onnx sat.q
expect "stderr-flood mode answers after flooding" 0 sat.want -- env TORVANE_TEST_VERIFIER_MODE=stderr-flood "$verifier" tiny.onnx sat.q
if [ "$(wc -c < err.txt)" -ge 16000000 ]; then echo "ok   stderr-flood size"; else echo "FAIL stderr-flood size"; fails=$((fails+1)); fi
expect "unknown mode" 1 "" -- env TORVANE_TEST_VERIFIER_MODE=bogus "$verifier" tiny.onnx sat.q

# The mode links in the build folder behave like the variable.
link="$(dirname "$verifier")/torvane-test-verifier-error"
if [ -e "$link" ]; then
  expect "mode chosen by program name" 2 error.want -- "$link" tiny.onnx sat.q
fi

# Each call is logged when asked, also in failure modes.
TORVANE_TEST_VERIFIER_CALL_LOG="$dir/calls.log" "$verifier" tiny.onnx sat.q > /dev/null
TORVANE_TEST_VERIFIER_CALL_LOG="$dir/calls.log" TORVANE_TEST_VERIFIER_MODE=silent "$verifier" tiny.onnx unsat.q > /dev/null
printf 'tiny.onnx sat.q\ntiny.onnx unsat.q\n' > calls.want
if diff -u calls.want calls.log; then echo "ok   call log"; else echo "FAIL call log"; fails=$((fails+1)); fi

# The generator: presets, description files, and bad descriptions that leave
# no output file behind.
expect "generator lists presets" 0 "" -- "$gen" --list-presets
grep -qx controller out.txt || { echo "FAIL presets list"; fails=$((fails+1)); }
printf 'input 2\nrelu\nconvolution 3\n' > bad.desc
"$gen" bad.desc bad-out.onnx > out.txt 2> err.txt
status=$?
if [ "$status" = 1 ] && [ ! -e bad-out.onnx ] && grep -q "line 3: unknown statement 'convolution'" err.txt; then
  echo "ok   generator refuses a bad description"
else
  echo "FAIL generator bad description: status $status"; cat err.txt; fails=$((fails+1))
fi
expect "generator usage" 2 "" -- "$gen"

if [ $fails = 0 ]; then echo "all passed"; else echo "$fails failed"; fi
[ $fails = 0 ]
