#!/usr/bin/env bash
# Black-box tests of the folders that `compile -o`, `verify -c`,
# `verify FOLDER`, `validate` and `export` read and write: planted links,
# files the system did not write, failed re-runs (resources that cannot be
# read among them), large resources, tampered or damaged plans and query
# files, two runs at once, and runs stopped by a signal. Every case builds
# its own folder under a scratch folder; the test verifier and the ONNX
# generator are the ones built beside the binary.
#
# The sections (links, unlisted, failed, resources, tampered, concurrent,
# signals) are independent: naming some runs only those, so that they can
# run side by side; naming none runs them all.
#
# usage: folders.sh TORVANE_BINARY [SECTION...]
set -uo pipefail
bin=$(realpath "$1"); bindir=$(dirname "$bin")
sections=("${@:2}")
want() {
  [ ${#sections[@]} = 0 ] && return 0
  local s; for s in "${sections[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
verifier=$bindir/torvane-test-verifier
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH=$scratch/user
pass=0; fail=0

# The fixture. With f, `small` fails (f [1, 1] is 2) with a counter-example;
# with g it holds. `reach` holds with a witness for both.
fixture=$scratch/fixture; mkdir -p "$fixture"
printf 'input 2\ndense 2 1 1 1 : 0\nrelu\n' > "$fixture/f.description"
printf 'input 2\ndense 2 1 0.25 0.25 : 0\nrelu\n' > "$fixture/g.description"
for n in f g; do "$bindir/torvane-onnx-gen" "$fixture/$n.description" "$fixture/$n.onnx" || exit 2; done
cat > "$fixture/spec.trv" <<'EOF'
@network
f : Vector Rat 2 -> Vector Rat 1

@parameter
bound : Rat

@dataset
lo : Vector Rat 2

@property
small : Bool
small = forall x . (lo ! 0 <= x ! 0 <= 1 and lo ! 1 <= x ! 1 <= 1) => f x ! 0 < bound

@property
reach : Bool
reach = exists x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) and f x ! 0 >= 0.25
EOF
# IDX files of doubles: [0, 0], and one element too many.
printf '\0\0\016\001\0\0\0\002\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$fixture/lo.idx"
printf '\0\0\016\001\0\0\0\003\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$fixture/wrong.idx"

# start NAME: a fresh case folder holding the fixture, as the current folder.
case_dir=
start() {
  current=$1; case_dir=$scratch/cases/$1
  mkdir -p "$case_dir"; cp "$fixture"/* "$case_dir"/; cd "$case_dir" || exit 2
}
# tv ARGS...: runs torvane with a time bound; exit code in $rc, outputs in
# $out and $err.
tv() {
  timeout 120 "$bin" "$@" > "$case_dir/.out" 2> "$case_dir/.err" < /dev/null
  rc=$?; out=$(cat "$case_dir/.out"); err=$(cat "$case_dir/.err")
}
resources() { echo --network "f:${1:-f.onnx}" --parameter bound:1 --dataset lo:lo.idx; }
compile_to() { local folder=$1; shift; tv compile -s spec.trv -t MarabouQueries -o "$folder" $(resources) "$@"; }
# verify_c FOLDER NETWORK [VERIFIER]
verify_c() { tv verify -v Marabou -s spec.trv -c "$1" $(resources "$2") --verifier-location "${3:-$verifier}"; }
verify_folder() { tv verify -v Marabou -s "$1" --verifier-location "$verifier"; }
expect() { # expect DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "--- $current: $what"; echo "    exit $rc"
    sed 's/^/    out| /' "$case_dir/.out" | head -40; sed 's/^/    err| /' "$case_dir/.err" | head -40
  fi
}
has() { [[ "$out$err" == *"$1"* ]]; }
lacks_file_text() { ! grep -q "$2" "$1"; }
lacks() { [[ "$out$err" != *"$1"* ]]; }
plain_file() { [ -f "$1" ] && [ ! -L "$1" ]; }
plain_folder() { [ -d "$1" ] && [ ! -L "$1" ]; }
# A process that has ended (a zombie not yet reaped by its new parent counts).
gone() { ! kill -0 "$1" 2> /dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null)" = Z ]; }
# gone_soon PID: gone within ten seconds. A process sent SIGKILL ends only
# once the kernel schedules it, which on a loaded machine takes a while.
gone_soon() { for _ in $(seq 1 100); do gone "$1" && return 0; sleep 0.1; done; gone "$1"; }
# Every entry of a folder (kind, name, link target) and every file's hash.
snapshot() { (cd "$1" && find . -printf '%y %p %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
counterexample='counterexample found'
proved='proved no counterexample exists'

# ---- Planted links: nothing outside the folder changes -------------------------------
if want links; then
# Each row: the mode, then the entry replaced by a link to a file (or, with
# a trailing slash, to a folder) outside. The folder is first made by a
# complete run, so the entry is one the system writes there.
links_table=(
  "compile small-query1.txt"
  "compile small.trv-plan"
  "compile .trv-lock"
  "compile small-assignments/"
  "verify-c small-query1.txt"
  "verify-c small.trv-result"
  "verify-c small-assignments/"
  "verify-folder small.trv-result"
  "verify-folder reach.trv-result"
  "verify-folder small-assignments/"
  "verify-folder .trv-lock"
)
for row in "${links_table[@]}"; do
  read -r mode entry <<< "$row"
  start "link-$mode-${entry//[^a-z0-9]/_}"
  mkdir outside; echo victim > outside/victim; mkdir outside/folder; echo kept > outside/folder/kept
  verify_c out f.onnx
  name=${entry%/}
  rm -rf "out/$name"
  if [ "$name" != "$entry" ]; then ln -s "$case_dir/outside/folder" "out/$name"
  else ln -s "$case_dir/outside/victim" "out/$name"; fi
  before=$(snapshot outside)
  case $mode in
    compile) compile_to out ;;
    verify-c) verify_c out f.onnx ;;
    verify-folder) verify_folder out ;;
  esac
  expect "exit 0" [ "$rc" = 0 ]
  expect "nothing outside changed" [ "$(snapshot outside)" = "$before" ]
  expect "the link is gone" [ ! -L "out/$name" ]
done
# After a verify the link's place holds the system's own entry.
start link-result-replaced
mkdir outside; echo victim > outside/victim; mkdir outside/folder
verify_c out f.onnx
rm -rf out/small.trv-result out/small-assignments
ln -s "$case_dir/outside/victim" out/small.trv-result; ln -s "$case_dir/outside/folder" out/small-assignments
verify_folder out
expect "exit 0" [ "$rc" = 0 ]
expect "result is a file" plain_file out/small.trv-result
expect "assignments is a folder" plain_folder out/small-assignments
expect "the counter-example is inside the folder" plain_file out/small-assignments/x
expect "nothing written outside" [ -z "$(ls outside/folder)" ]
expect "victim untouched" [ "$(cat outside/victim)" = victim ]

# A link in place of the index of a folder that holds nothing else.
start link-index
mkdir outside out; echo victim > outside/victim; ln -s "$case_dir/outside/victim" out/.trv-cache-index
compile_to out
expect "exit 0" [ "$rc" = 0 ]
expect "victim untouched" [ "$(cat outside/victim)" = victim ]
expect "index is a file" plain_file out/.trv-cache-index

# The folder the user named may itself be a link.
start named-folder-link
mkdir real; ln -s real out
verify_c out f.onnx
expect "exit 0" [ "$rc" = 0 ]
expect "written through the named link" plain_file real/.trv-cache-index

# An output file the user named that is a pipe, or a link to the run's own
# standard output (as /dev/stdout is), is written into, never replaced by a
# regular file (which, for /dev/null, would replace the device).
start output-into-fifo
mkfifo pipe
timeout 60 cat pipe > from-pipe & reader=$!
tv compile -s spec.trv -t DL2Loss -o pipe
# (a run that replaced the pipe leaves the reader waiting for a writer)
[ -p pipe ] || kill $reader 2> /dev/null
wait $reader
expect "exit 0" [ "$rc" = 0 ]
expect "still a pipe" [ -p pipe ]
expect "the loss function went through it" grep -q optimise from-pipe
start output-link-to-stdout
ln -s /proc/self/fd/1 stdout-link
timeout 120 "$bin" compile -s spec.trv -t Agda -o stdout-link 2> .err < /dev/null | cat > piped
rc=${PIPESTATUS[0]}
expect "exit 0" [ "$rc" = 0 ]
expect "still a link" [ -L stdout-link ]
expect "the Agda went down the pipe" grep -q "module stdout-link where" piped

fi

# ---- Entries the system did not write are neither removed nor replaced ----------------
if want unlisted; then
start unlisted-entries
mkdir out out/small-assignments; echo mine > out/small-assignments/x; echo True > out/reach.trv-result
echo notes > out/notes.txt
before=$(snapshot out)
compile_to out
expect "refused: exit 1" [ "$rc" = 1 ]
expect "names the entries" has "reach.trv-result"
expect "names the other entry" has "small-assignments"
expect "folder unchanged" [ "$(snapshot out)" = "$before" ]
# Beside an index, what it does not list stays.
rm -rf out/small-assignments out/reach.trv-result
compile_to out
expect "compiled: exit 0" [ "$rc" = 0 ]
compile_to out
expect "recompiled: exit 0" [ "$rc" = 0 ]
expect "the user's file stays" [ "$(cat out/notes.txt)" = notes ]

# Temporary files of an interrupted compile are removed by the next one;
# other names that merely look alike stay.
start stale-temporaries
compile_to out
touch out/.trv-tmp-a1B2c3 out/.trv-tmp-notes.txt; mkdir out/.trv-tmp-Zz9Yy8; touch out/.trv-tmp-Zz9Yy8/p-query1.txt
compile_to out
expect "exit 0" [ "$rc" = 0 ]
expect "temporary file removed" [ ! -e out/.trv-tmp-a1B2c3 ]
expect "temporary folder removed" [ ! -e out/.trv-tmp-Zz9Yy8 ]
expect "look-alike kept" [ -e out/.trv-tmp-notes.txt ]
expect "no temporary left by the run" [ -z "$(find out -name '.trv-tmp-??????')" ]

# A property verified again as true loses its earlier counter-example.
start stale-assignments
verify_c out f.onnx
expect "first run: counter-example written" plain_file out/small-assignments/x
mkdir made; made_mode=$(stat -c %a made)
expect "its folder as readable as one made there" [ "$(stat -c %a out/small-assignments)" = "$made_mode" ]
verify_c out g.onnx
expect "second run: exit 0" [ "$rc" = 0 ]
expect "second run: small holds" has "$proved"
expect "stale counter-example removed" [ ! -e out/small-assignments ]
expect "witness of reach kept" plain_file out/reach-assignments/x

fi

# ---- A failed re-run leaves the earlier results byte for byte ---------------------------
if want failed; then
# Each row: the mode, then the broken resource option.
# A named pipe without a writer or a device is refused at once, never waited
# for or read without end.
failed_table=(
  "compile --network f:missing.onnx"
  "compile --parameter bound:abc"
  "compile --dataset lo:wrong.idx"
  "compile --dataset lo:pipe.idx"
  "compile --dataset lo:zero.idx"
  "compile --network f:pipe.onnx"
  "verify-c --network f:missing.onnx"
  "verify-c --parameter bound:abc"
  "verify-c --dataset lo:wrong.idx"
  "verify-c --dataset lo:pipe.idx"
)
for row in "${failed_table[@]}"; do
  read -r mode option value <<< "$row"
  start "failed-$mode-${value//[^a-z0-9]/_}"
  mkfifo pipe.idx pipe.onnx; ln -s /dev/zero zero.idx
  verify_c out f.onnx
  before=$(snapshot out)
  # The broken option comes last and overrides the good one of its name.
  args=(-s spec.trv --network f:f.onnx --parameter bound:1 --dataset lo:lo.idx)
  for i in "${!args[@]}"; do [ "${args[$i]}" = "$option" ] && args[$((i + 1))]=$value; done
  if [ "$mode" = compile ]; then tv compile "${args[@]}" -t MarabouQueries -o out
  else tv verify -v Marabou "${args[@]}" -c out --verifier-location "$verifier"; fi
  expect "exit 1" [ "$rc" = 1 ]
  expect "folder unchanged" [ "$(snapshot out)" = "$before" ]
done
# A failed first run into a folder that did not exist (nor the one above it)
# leaves no folder behind; a folder that was there stays.
for mode in compile verify-c; do
  start "failed-$mode-new-folder"
  mkdir there
  for folder in new/out there/out; do
    if [ "$mode" = compile ]; then tv compile -s spec.trv --network f:missing.onnx -t MarabouQueries -o $folder
    else tv verify -v Marabou -s spec.trv --network f:missing.onnx -c $folder --verifier-location "$verifier"; fi
    expect "exit 1 ($folder)" [ "$rc" = 1 ]
  done
  expect "no folder made" [ ! -e new ]
  expect "the folder that was there stays, empty" [ -d there ] && [ -z "$(ls -A there)" ]
done

fi

# ---- Resources larger than the texts the system reads whole -----------------------------
if want resources; then
# A network file of more than 256 MiB (published networks are often larger):
# the fixture's model followed by a field no reader knows, of zeros (a
# sparse file, so it costs no disk).
start large-network
padding=$((257 << 20))
cp f.onnx large.onnx
perl -e 'my $n = shift; my $v = ""; while ($n >= 128) { $v .= chr(($n & 127) | 128); $n >>= 7 } print "\xa2\x06", $v, chr($n)' \
  "$padding" >> large.onnx
truncate -s $(($(stat -c %s large.onnx) + padding)) large.onnx
compile_to out --network f:large.onnx
expect "exit 0" [ "$rc" = 0 ]
expect "queries written" plain_file out/small-query1.txt
expect "the file is recorded" grep -q large.onnx out/.trv-cache-index
fi

# ---- Tampered plans and query files are never reported verified -------------------------
if want tampered; then
# Each row: a name, then the change made to a verified folder (run in it).
tamper_table=(
  "query-replaced|printf 'x0 >= 5\nx0 <= 4\n' > small-query1.txt"
  "query-removed|rm small-query1.txt"
  "plan-trivial|printf '{\"queryMetaData\": {\"tag\": \"Trivial\", \"contents\": true}}' > small.trv-plan"
  "plan-other-network|sed -i 's|\"f.onnx\"|\"g.onnx\"|' small.trv-plan"
  "plan-unrecorded|sed -i '/\"small.trv-plan\": /d' .trv-cache-index"
)
for row in "${tamper_table[@]}"; do
  name=${row%%|*}; change=${row#*|}
  start "tampered-$name"
  verify_c out f.onnx
  (cd out && eval "$change")
  verify_folder out
  expect "verify: exit 1" [ "$rc" = 1 ]
  expect "verify: resource error" has "Resource error:"
  expect "verify: small not shown verified" lacks "$proved"
  tv validate -c out
  expect "validate: not verified" lacks "Status: verified"
done

# Plans damaged behind an index without the record of its files: sizes
# that no answer of the verifier can fill are refused before anything of
# that size is made, and nothing is written from them.
# Each row: the edit of the plan (a perl substitution), a name, and what the
# message says.
damaged_table=(
  's/("inputTensor": \{\s*"dimensions": \[\s*)2/${1}2147483648/|input-huge|which has 2147483649 input and output variables'
  's/("inputTensor": \{\s*"dimensions": \[\s*)2/${1}4611686018427387904, 4/|input-overflow|which has 18446744073709551615 input and output variables'
  's/("Reduce",\s*"contents": \{\s*"tag": "NetworkVar",\s*"contents": \{\s*"networkVarIndices": null,\s*"networkVarDimensions": \[\s*)2/${1}2147483648/|reduce-huge|unable to find variable f₀[input]!2147483647'
  's/("userVarDimensions": \[\s*)2/${1}3/|user-dimensions|has 2 values, which its dimensions in the verification plan do not hold'
)
for row in "${damaged_table[@]}"; do
  IFS='|' read -r edit name message <<< "$row"
  start "damaged-$name"
  verify_c out f.onnx
  perl -0pi -e 's/,\n  "compiledFileHashes": \{.*?\n  \}//s' out/.trv-cache-index
  perl -0pi -e "$edit" out/small.trv-plan
  rm -r out/small-assignments
  verify_folder out
  expect "exit 1" [ "$rc" = 1 ]
  expect "says why" has "$message"
  expect "no counter-example written" [ ! -e out/small-assignments ]
done

# An index written before plans and queries were recorded is still read.
start legacy-index
verify_c out g.onnx
perl -0pi -e 's/,\n  "compiledFileHashes": \{.*?\n  \}//s' out/.trv-cache-index
expect "the record was there" lacks_file_text out/.trv-cache-index compiledFileHashes
verify_folder out
expect "exit 0" [ "$rc" = 0 ]
expect "small holds" has "$proved"

fi

# ---- Two runs at once ------------------------------------------------------------------
if want concurrent; then
# Four `verify -c shared` at once, two with each network: each prints its
# own network's verdict (the runs take turns on the folder).
start concurrent-verify
pids=()
for i in 1 2 3 4; do
  net=f.onnx; [ $((i % 2)) = 0 ] && net=g.onnx
  ( timeout 300 "$bin" verify -v Marabou -s spec.trv -c shared $(resources "$net") --verifier-location "$verifier" \
      > "run$i.out" 2> "run$i.err" < /dev/null; echo $? > "run$i.rc" ) &
  pids+=($!)
done
wait "${pids[@]}"
for i in 1 2 3 4; do
  rc=$(cat "run$i.rc"); out=$(cat "run$i.out"); err=$(cat "run$i.err")
  expect "run $i: exit 0" [ "$rc" = 0 ]
  if [ $((i % 2)) = 0 ]; then expect "run $i (g): small holds" has "$proved"
  else expect "run $i (f): small fails" has "$counterexample"; fi
done
verify_folder shared
expect "the folder is whole afterwards" [ "$rc" = 0 ]

# Two compiles with different bounds at once leave one whole compilation.
start concurrent-compile
( timeout 300 "$bin" compile -s spec.trv -t MarabouQueries -o same $(resources) > a.out 2>&1 < /dev/null ) &
a=$!
( timeout 300 "$bin" compile -s spec.trv -t MarabouQueries -o same --network f:f.onnx --parameter bound:3 \
    --dataset lo:lo.idx > b.out 2>&1 < /dev/null ) &
b=$!
wait $a $b
verify_folder same
expect "index and files agree" [ "$rc" = 0 ]
expect "no resource error" lacks "Resource error"

# A run waits while another holds the folder, and goes on when it lets go.
# flock(1) holds the lock as a run does, until the file "hold" goes; no
# timing is assumed.
# hold_lock FLOCK_OPTION...: takes the lock and returns once it is held.
hold_lock() {
  rm -f locked; touch hold
  flock "$@" out/.trv-lock sh -c 'touch locked; while [ -e hold ]; do sleep 0.1; done' &
  holder=$!
  for _ in $(seq 1 600); do [ -e locked ] && break; sleep 0.1; done
}
start lock-waits
compile_to out
hold_lock -x
# Lets go once the run says it waits (or after two minutes).
( for _ in $(seq 1 1200); do grep -q Waiting "$case_dir/.err" 2> /dev/null && break; sleep 0.1; done; rm -f hold ) &
releaser=$!
compile_to out
wait $holder $releaser
expect "exit 0" [ "$rc" = 0 ]
expect "said it waited" has "Waiting for another run of Torvane to finish with the folder 'out'"
# Readers share the folder.
hold_lock -s
tv export -c out -t Agda -o out.agda
expect "shared: done while the other reader holds it" kill -0 $holder
expect "shared: did not wait" lacks "Waiting"
rm -f hold; wait $holder
# A lock file left by a run that died holds nothing.
touch out/.trv-lock
compile_to out
expect "stale lock: exit 0" [ "$rc" = 0 ]
expect "stale lock: no wait" lacks "Waiting"
expect "lock file removed" [ ! -e out/.trv-lock ]

fi

# ---- Signals: no verifier and no temporary folder left ----------------------------------
if want signals; then
# launch ARGS...: starts torvane in the background with SIGINT and SIGTERM
# at their defaults (job control on: a background job of a script would
# otherwise start with SIGINT ignored); its process in $runner.
launch() { set -m; "$bin" "$@" > "$case_dir/.out" 2> "$case_dir/.err" < /dev/null & runner=$!; set +m; }
# finish: waits (at most 30 s) for the launched run; its status in $rc.
finish() {
  for _ in $(seq 1 300); do gone "$runner" && break; sleep 0.1; done
  gone "$runner" || { kill -KILL "$runner"; echo "--- $current: did not end after the signal"; }
  wait "$runner"; rc=$?; out=$(cat "$case_dir/.out"); err=$(cat "$case_dir/.err")
}
# A verifier that records its process and that of a child it starts, then
# hangs.
hanging_verifier() {
  printf '#!/bin/sh\nsleep 600 &\necho $! > "%s/child.pid"\necho $$ > "%s/verifier.pid"\nexec sleep 600\n' \
    "$case_dir" "$case_dir" > hang.sh
  chmod +x hang.sh
}
wait_for_verifier() { for _ in $(seq 1 1200); do [ -s child.pid ] && [ -s verifier.pid ] && break; sleep 0.1; done; }
for signal in TERM INT HUP; do
  for where in cache temporary; do
    start "signal-$signal-$where"
    mkdir tmp; hanging_verifier
    cache=(); [ $where = cache ] && cache=(-c cache)
    TMPDIR=$case_dir/tmp launch verify -v Marabou -s spec.trv "${cache[@]}" $(resources) --verifier-location "$case_dir/hang.sh"
    wait_for_verifier
    expect "the verifier started" [ -s verifier.pid ]
    kill -s "$signal" "$runner"
    finish
    expect "ended by the signal" [ "$rc" -gt 128 ]
    expect "verifier stopped" gone_soon "$(cat verifier.pid)"
    expect "its child stopped" gone_soon "$(cat child.pid)"
    expect "no temporary folder" [ -z "$(ls tmp)" ]
    [ $where = cache ] && expect "no temporary file in the cache" [ -z "$(find cache -name '.trv-tmp-*')" ]
  done
done

# The query asked again with its strict lines tightened, after a point on
# their boundary, is a temporary file too.
start signal-tightened-query
mkdir tmp
cat > strict.trv <<'EOF'
@network
f : Vector Rat 2 -> Vector Rat 1

@property
above : Bool
above = exists x . (0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1) and f x ! 0 > 1
EOF
# Answers with a point on the boundary of `f x ! 0 > 1`, then hangs on the
# tightened query.
cat > boundary.sh <<EOF
#!/bin/sh
case "\$2" in
  */torvane-query-*) echo \$\$ > "$case_dir/verifier.pid"; exec sleep 600 ;;
esac
printf 'sat\nInput assignment:\nx0 = 1\nx1 = 0\nOutput:\ny0 = 1\n'
EOF
chmod +x boundary.sh
TMPDIR=$case_dir/tmp launch verify -v Marabou -s strict.trv --network f:f.onnx --verifier-location "$case_dir/boundary.sh"
for _ in $(seq 1 1200); do [ -s verifier.pid ] && break; sleep 0.1; done
expect "the tightened query is asked" [ -n "$(ls tmp | grep torvane-query)" ]
kill -s TERM "$runner"
finish
expect "ended by the signal" [ "$rc" -gt 128 ]
expect "verifier stopped" gone_soon "$(cat verifier.pid)"
expect "no temporary file" [ -z "$(ls tmp)" ]

# A reader of the output that goes away (`| head`) ends the run by SIGPIPE,
# with the same clean-up.
start signal-PIPE
mkdir tmp
( TMPDIR=$case_dir/tmp "$bin" verify -v Marabou -s spec.trv $(resources) --verifier-location "$verifier" \
    2> "$case_dir/.err" < /dev/null; echo $? > "$case_dir/rc" ) | head -c 1 > /dev/null
rc=$(cat rc); out=; err=$(cat .err)
expect "ended by the signal" [ "$rc" = 141 ]
expect "no temporary folder" [ -z "$(ls tmp)" ]

# A verifier that exits while a child it started holds its output: the
# query ends when the verifier does, and the child is stopped.
start verifier-child-holds-pipe
cat > detach.sh <<EOF
#!/bin/sh
sleep 600 &
echo \$! > "$case_dir/child.pid"
exec "$verifier" "\$@"
EOF
chmod +x detach.sh
verify_c out f.onnx "$case_dir/detach.sh"
expect "exit 0" [ "$rc" = 0 ]
expect "verdict printed" has "$counterexample"
expect "child stopped" gone_soon "$(cat child.pid)"

fi

echo "$pass passed, $fail failed"
# A section name that matched nothing checked nothing.
[ "$fail" = 0 ] && [ "$pass" -gt 0 ]
