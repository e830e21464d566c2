#!/usr/bin/env bash
# End-to-end checks of `torvane verify` that golden files cannot express:
# the counter-example written as IDX really violates the property (the
# network is evaluated at it by the test verifier), the plan's
# short-circuits are checked by counting verifier calls, a point on the
# boundary of a strict inequality is neither a counter-example nor a
# witness, a network file of the wrong shape stops the run before any query
# or verifier call, and no temporary folder or query file is left behind.
#
# usage: end-to-end.sh TORVANE TEST_VERIFIER FIXTURE_FOLDER
set -uo pipefail
torvane=$(realpath "$1"); verifier=$(realpath "$2"); fixture=$(realpath "$3")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$scratch" && cp "$fixture"/spec.trv "$fixture"/f.onnx .

# ---- A counter-example violates the property -----------------------------------------
"$torvane" verify -v Marabou -s spec.trv --network f:f.onnx -c out --verifier-location "$verifier" -y bounded \
  > verify.out 2> verify.err
[ $? = 0 ] || fail "verify of 'bounded' exited with $?: $(cat verify.err)"
grep -q "counterexample found" verify.out || fail "no counter-example for 'bounded'"
[ "$(cat out/bounded.trv-result)" = False ] || fail "result of 'bounded' is not False"
idx=out/bounded-assignments/x
# IDX of doubles: 0 0 0x0E, one dimension of 2, then two big-endian doubles.
[ "$(od -An -tx1 -N8 "$idx" | tr -d ' \n')" = 00000e0100000002 ] || fail "IDX header of $idx"
mapfile -t xs < <(od -An -v -tf8 --endian=big -j8 -w8 "$idx" | tr -d ' ')
[ ${#xs[@]} = 2 ] || fail "expected two values in $idx, got ${#xs[@]}"
# The query that fixes the input: the test verifier answers with f's exact
# output there.
printf 'x0 = %s\nx1 = %s\n' "${xs[0]:-}" "${xs[1]:-}" > point.txt
y=$("$verifier" f.onnx point.txt | sed -n 's/^[[:space:]]*y0 = //p')
awk -v a="${xs[0]:-}" -v b="${xs[1]:-}" -v y="$y" \
  'BEGIN { exit !(a >= 0 && a <= 1 && b >= 0 && b <= 1 && y >= 1) }' ||
  fail "counter-example x = [${xs[0]:-}, ${xs[1]:-}] gives f x = $y: it does not violate 'bounded'"

# ---- Short-circuits, counted ---------------------------------------------------------
cat > short.trv <<'SPEC'
@network
f : Vector Rat 2 -> Vector Rat 1

-- The left part fails (f [1, 1] is 2), so the right one is never asked.
@property
shortAnd : Bool
shortAnd = (forall x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) => f x ! 0 < 1) and
           (exists x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) and f x ! 0 >= 1.5)

-- The left part holds, so the right one is never asked.
@property
shortOr : Bool
shortOr = (exists x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) and f x ! 0 >= 1.5) or
          (forall x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) => f x ! 0 < 1)

-- The left part holds, so the right one decides.
@property
bothAsked : Bool
bothAsked = (forall x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) => f x ! 0 < 3) and
            (exists x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) and f x ! 0 >= 1.5)
SPEC
for p in shortAnd:1:False shortOr:1:True bothAsked:2:True; do
  IFS=: read -r name calls result <<< "$p"
  rm -f calls.log
  TORVANE_TEST_VERIFIER_CALL_LOG="$scratch/calls.log" "$torvane" verify -v Marabou -s short.trv --network f:f.onnx -c short \
    --verifier-location "$verifier" -y "$name" > short.out 2>&1 || fail "verify of '$name': $(cat short.out)"
  got=$(wc -l < calls.log)
  [ "$got" = "$calls" ] || fail "'$name' made $got verifier calls, expected $calls"
  [ "$(cat "short/$name.trv-result")" = "$result" ] || fail "result of '$name' is not $result"
done

# ---- A path that looks like an option reaches the verifier as a path -----------------
cp f.onnx ./-net.onnx
rm -f calls.log
TORVANE_TEST_VERIFIER_CALL_LOG="$scratch/calls.log" "$torvane" verify -v Marabou -s spec.trv --network f:-net.onnx \
  -c dash -y nonNegative --verifier-location "$verifier" > dash.out 2>&1 || fail "verify with -net.onnx: $(cat dash.out)"
[ "$(cut -d' ' -f1 calls.log)" = "./-net.onnx" ] || fail "the network path was passed as '$(cut -d' ' -f1 calls.log)'"

# ---- A network that disagrees with its declaration stops the run before it starts ---
sed 's/^f : Vector Rat 2 -> Vector Rat 1$/f : Vector Rat 3 -> Vector Rat 1/' spec.trv > wrong.trv
rm -f calls.log
TORVANE_TEST_VERIFIER_CALL_LOG="$scratch/calls.log" "$torvane" verify -v Marabou -s wrong.trv --network f:f.onnx \
  -c wrong --verifier-location "$verifier" > wrong.out 2>&1 && fail "verify with a network of the wrong shape succeeded"
grep -qF "has the shape [2] in the file 'f.onnx', but the shape [3] in its declaration" wrong.out ||
  fail "no shape mismatch reported: $(cat wrong.out)"
[ ! -e calls.log ] || fail "the verifier was started for a network of the wrong shape"
[ -z "$(ls -A wrong 2> /dev/null)" ] || fail "files were written for a network of the wrong shape: $(ls -A wrong)"

# ---- validate needs one open file at a time ------------------------------------------
# A property of 600 elements, all verified, checked with at most 40 open
# files.
mkdir many
{
  printf '{"resourcesIntegrityInfo": {"specificationSummary": {"name": "specification", "filePath": "spec.trv",'
  printf ' "fileHash": %s},' "$(sed -n 's/.*"fileHash": \(-\?[0-9]*\).*/\1/p' out/.trv-cache-index | head -1)"
  printf ' "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {}},'
  printf ' "properties": [["v", {"tag": "MultiProperty", "contents": ['
  for i in $(seq 0 599); do
    [ "$i" = 0 ] || printf ','
    printf '{"tag": "SingleProperty", "contents": [{"propertyName": "v", "propertyIndices": [%d]}, []]}' "$i"
    printf True > "many/v!$i.trv-result"
  done
  printf ']}]]}'
} > many/.trv-cache-index
out=$(ulimit -n 40; "$torvane" validate -c many 2>&1)
[ "$out" = "Status: verified" ] || fail "validate of 600 results with 40 open files: $out"

# ---- Strict inequalities: no false counter-example or witness ------------------------
# The verifier answers strict inequalities as non-strict ones. A point on the
# boundary is asked for again with a margin (one more call, on a temporary
# query file that is removed); without a genuine point the property is
# neither proved nor refuted: result False, no IDX files.
mkdir strict strict-tmp && cp "$fixture"/../strict-boundary/{spec.trv,f.onnx,g.onnx} strict/
rm -f calls.log
( cd strict && TMPDIR="$scratch/strict-tmp" TORVANE_TEST_VERIFIER_CALL_LOG="$scratch/calls.log" "$torvane" verify \
    -v Marabou -s spec.trv --network f:f.onnx --network g:g.onnx -c out --verifier-location "$verifier" \
    > ../strict.out 2>&1 ) || fail "verify of the strict properties: $(cat strict.out)"
[ "$(wc -l < calls.log)" = 6 ] || fail "the strict properties made $(wc -l < calls.log) verifier calls, expected 6"
[ -z "$(ls -A strict-tmp)" ] || fail "a tightened query was left behind: $(ls -A strict-tmp)"
for p in fNonNegative gAtMostHalf fExceedsHalf; do
  [ "$(cat "strict/out/$p.trv-result")" = False ] || fail "result of '$p' is not False"
done
for p in fNonNegative fExceedsHalf; do
  [ ! -e "strict/out/$p-assignments" ] || fail "a boundary point of '$p' was written as IDX"
done
x=$(od -An -v -tf8 --endian=big -j8 strict/out/gAtMostHalf-assignments/x | tr -d ' ')
printf 'x0 = %s\n' "$x" > point.txt
y=$("$verifier" strict/g.onnx point.txt | sed -n 's/^[[:space:]]*y0 = //p')
awk -v x="$x" -v y="$y" 'BEGIN { exit !(x >= -1 && x <= 1 && y > 0.5) }' ||
  fail "counter-example x = [$x] gives g x = $y: it does not violate 'gAtMostHalf'"
out=$(cd strict && "$torvane" validate -c out 2>&1)
[ "$out" = "Status: unverified" ] || fail "validate of the strict properties: $out"

# ---- The temporary folder goes -------------------------------------------------------
mkdir tmp
TMPDIR="$scratch/tmp" "$torvane" verify -v Marabou -s spec.trv --network f:f.onnx --verifier-location "$verifier" \
  > tmp.out 2>&1 || fail "verify without a cache: $(cat tmp.out)"
[ -z "$(ls -A tmp)" ] || fail "a temporary folder was left behind: $(ls -A tmp)"
TMPDIR="$scratch/tmp" "$torvane" verify -v Marabou -s spec.trv --network f:f.onnx \
  --verifier-location "$(dirname "$verifier")/torvane-test-verifier-error" > tmp.out 2>&1
[ -z "$(ls -A tmp)" ] || fail "a failed run left a temporary folder behind: $(ls -A tmp)"

[ $failures = 0 ] && echo "verify end to end: all passed"
[ $failures = 0 ]
