#!/usr/bin/env bash
# Times `torvane check` on the hostile inputs of tests/hostile/inputs.sh at
# full size (a million nested operators, huge index types, a maximal-detail
# log of a long sum) and on the unannotated inputs whose checking time grows
# faster than their size, and prints a Markdown table of seconds, peak MiB
# and exit code. Each run is cut off after --limit seconds ("timeout").
# Further tables time the modes after `check` on inputs of doubling size
# (datasets of empty rows, nested connectives of loss functions, many
# declarations before a property compiled to queries, long
# decimal literals, large network files).
#
# usage: bench/hostile.sh [--torvane PATH] [--limit SECONDS]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start hostile.sh 60 2,10 "$@"

python3 - <<'EOF'
def let_chain(n):
    e = f"a{n-1}"
    for i in reversed(range(n)):
        e = f"let a{i} = {f'a{i-1} + a{i-1}' if i else '1'} in {e}"
    return "x : Nat\nx = " + e + "\n"
files = {
    "not-1m.trv": "p = " + "not " * 1000000 + "True\n",
    "app-1m.trv": "f : Bool -> Bool\nf x = x\n\np = " + "f (" * 1000000 + "True" + ")" * 1000000 + "\n",
    "sum-1000.trv": "x : Rat\nx = " + " + ".join(["1"] * 1000) + "\n",
    "sum-2000.trv": "x : Rat\nx = " + " + ".join(["1"] * 2000) + "\n",
    "lets-8.trv": let_chain(8),
    "lets-12.trv": let_chain(12),
    "list-2000.trv": "x = [" + ", ".join(str(i) for i in range(2000)) + "]\n",
    "list-2000-annotated.trv": "x : Vector Nat 2000\nx = [" + ", ".join(str(i) for i in range(2000)) + "]\n",
    "pairs-160.trv": "x = [" + ", ".join("[1, 2]" for _ in range(160)) + "]\n",
    "brackets-1000.trv": "x = " + "(" * 1000 + "1" + ")" * 1000 + "\n",
    "brackets-3m.trv": "x : Nat\nx = " + "(" * 3000000 + "1" + ")" * 3000000 + "\n",
    "params-1000.trv": "f " + " ".join(f"x{i}" for i in range(1000)) + " = x0\n",
    "params-3000.trv": "f " + " ".join(f"x{i}" for i in range(3000)) + " = x0\n",
    "literal-lets-12.trv": "x = " + "".join(f"let a{i} = {i} in " for i in range(1, 13)) + "a1 + a12\n",
    "literal-lets-100.trv": "x = " + "".join(f"let a{i} = {i} in " for i in range(1, 101)) + "a1 + a100\n",
    "lambda-1000.trv": "f = \\" + " ".join(f"x{i}" for i in range(1000)) + " -> x0\n",
    "big-or.trv": "x = bigOr 0\n",
    "forall-in.trv": "p = forall x in 3 . x\n",
    "index-1e7.trv": "p : Bool\np = forall (i : Index 10000000) . True\n",
    "index-1e8.trv": "p : Bool\np = forall (i : Index 100000000) . True\n",
    "foreach-max.trv": "v : Vector Rat 9223372036854775807\nv = foreach i . 0\n",
    # Unused lets of a list or a two-binder lambda without a signature: the
    # declaration's type holds every bound value.
    "list-lets-100.trv": "x = " + "".join(f"let y{i} = [1] in " for i in range(100)) + "1\n",
    "list-lets-200.trv": "x = " + "".join(f"let y{i} = [1] in " for i in range(200)) + "1\n",
    "lambda-lets-100.trv": "x = " + "".join(f"let y{i} = \\z w -> z in " for i in range(100)) + "1\n",
    "lambda-lets-200.trv": "x = " + "".join(f"let y{i} = \\z w -> z in " for i in range(200)) + "1\n",
    # A chain of lets compared without a signature: an instance constraint
    # per addition and literal is generalised over.
    **{f"compared-lets-{n}.trv": "p x = (let a0 = x + 1 in " + "".join(f"let a{i} = a{i-1} + 1 in " for i in range(1, n + 1))
       + f"a{n}) >= 0\n" for n in (100, 200, 400, 800)},
}
for name, text in files.items():
    open(name, "w").write(text)
EOF

# One warm-up run installs the standard library.
printf 'p : Bool\np = True\n' > warmup.trv
"$torvane" check -s warmup.trv > /dev/null 2>&1

echo "| input | seconds | peak MiB | exit |"
echo "|---|---|---|---|"
measure() { # measure LABEL FILE [global options...]
  local label=$1 file=$2; shift 2
  rm -f "${file%.trv}.trvo"
  timeout "$limit" "$gnu_time" -o "$scratch/stats" -f '%e %M' "$torvane" "$@" check -s "$file" > /dev/null 2>&1 < /dev/null
  local rc=$?
  if [ "$rc" = 124 ]; then echo "| $label | timeout (> $limit) | | |"; return; fi
  read -r secs kib < <(tail -n 1 "$scratch/stats")
  echo "| $label | $secs | $((kib / 1024)) | $rc |"
}
for f in big-or forall-in index-1e7 index-1e8 foreach-max not-1m app-1m brackets-3m lets-8 lets-12 list-2000 \
         list-2000-annotated pairs-160 brackets-1000 params-1000 params-3000 lambda-1000 literal-lets-12 literal-lets-100 sum-1000 \
         list-lets-100 list-lets-200 lambda-lets-100 lambda-lets-200 compared-lets-100 compared-lets-200 compared-lets-400 \
         compared-lets-800; do
  measure "$f" "$f.trv"
done
# A record's cost is bounded by what it shows, so the time and the log grow
# about linearly from 1,000 to 2,000 terms.
measure "sum-1000, MaxDetail log" sum-1000.trv --logging MaxDetail --redirect-logs "$scratch/sum.log"
measure "sum-2000, MaxDetail log" sum-2000.trv --logging MaxDetail --redirect-logs "$scratch/sum-2000.log"
echo
echo "Log of sum-1000 at MaxDetail: $(( $(stat -c %s "$scratch/sum.log" 2>/dev/null || echo 0) / 1024 / 1024 )) MiB"
echo "Log of sum-2000 at MaxDetail: $(( $(stat -c %s "$scratch/sum-2000.log" 2>/dev/null || echo 0) / 1024 / 1024 )) MiB"

# ---- Query compilation: query counts and properties of many cases ----
# `compile` of a property whose conjunction of disjunctions multiplies out
# to 2^22 and 2^44 queries (more than the 2^16 compile writes for one
# property: refused when counted, so both take about the same short
# time), and of `forall (i : Index N) . forall x . ...` for N =
# 1,000, 2,000 and 4,000 (one query per case, one plan): seconds, peak
# MiB, the plan's bytes and the growth of the seconds from the size before.
# The networks are those of the golden cases.
# measure_compile LABEL FILE NETWORK: one row of the table; `previous`
# holds the seconds of the row before, for the growth.
measure_compile() {
  local label=$1 file=$2 network=$3
  rm -rf out
  # A refusal must come before the memory is spent: 4 GiB of address space.
  ( ulimit -v 4194304
    timeout "$limit" "$gnu_time" -o "$scratch/stats" -f '%e %M' "$torvane" compile -s "$file" -t VNNLibQueries \
      -o out --network "$network" > /dev/null 2>&1 < /dev/null )
  local rc=$?
  if [ "$rc" = 124 ]; then echo "| $label | timeout (> $limit) | | | | |"; previous=""; return; fi
  read -r secs kib < <(tail -n 1 "$scratch/stats")
  local plan growth=""
  plan=$(stat -c %s out/p.trv-plan 2>/dev/null || echo "")
  [ -n "$previous" ] && growth=$(awk -v a="$previous" -v b="$secs" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
  previous=$secs
  echo "| $label | $secs | $((kib / 1024)) | $rc | $plan | $growth |"
}
query_counts_and_cases() {
  local golden
  golden="$repo_root/tests/golden/compile"
  cp "$golden/error-huge-query-count/f.onnx" choices.onnx
  cp "$golden/finite-quantifiers-vnnlib/g.onnx" cases.onnx
  python3 - <<'PYEOF'
head = "@network\nf : Vector Rat 22 -> Vector Rat 22\n\n@property\np : Bool\np = forall x . "
open("choices-22.trv", "w").write(head + "(forall i . x ! i >= 0 or f x ! i <= 0) => f x ! 0 >= 0\n")
open("choices-44.trv", "w").write(
    head + "(forall i . (x ! i >= 0 or f x ! i <= 0) and (x ! i <= 1 or f x ! i >= 1)) => f x ! 0 >= 0\n")
for n in (1000, 2000, 4000):
    open(f"cases-{n}.trv", "w").write(
        "@network\ng : Vector Rat 2 -> Vector Rat 3\n\n@property\np : Bool\n"
        f"p = forall (i : Index {n}) . forall x . 0 <= x ! 0 <= 1 => g x ! 0 >= 0\n")
PYEOF
  echo
  echo "| compile | seconds | peak MiB | exit | plan bytes | growth |"
  echo "|---|---|---|---|---|---|"
  previous=""
  measure_compile "2^22 queries (refused)" choices-22.trv f:choices.onnx
  measure_compile "2^44 queries (refused)" choices-44.trv f:choices.onnx
  previous=""
  local n
  for n in 1000 2000 4000; do measure_compile "forall (i : Index $n) . forall x" "cases-$n.trv" g:cases.onnx; done
}
query_counts_and_cases

# ---- Back half: datasets, printing rationals, hashing large files ----------
# Each function times one input at doubling sizes; the growth column is the
# ratio of a row's seconds to the row before it (about 2 for linear cost).
cp "$repo_root/tests/golden/validate/verified/f.onnx" small.onnx

# measure_run LABEL MEMORY_KIB COMMAND...: one run under `ulimit -v`, a row
# of the back-half table; the last run's output stays in $scratch/run.out.
previous_secs=""
measure_run() {
  local label=$1 memory=$2; shift 2
  ( ulimit -v "$memory"; timeout "$limit" "$gnu_time" -o "$scratch/stats" -f '%e %M' "$@" > "$scratch/run.out" 2>&1 < /dev/null )
  local rc=$?
  if [ "$rc" = 124 ]; then echo "| $label | timeout (> $limit) | | | |"; previous_secs=""; return; fi
  local secs kib growth=""
  read -r secs kib < <(tail -n 1 "$scratch/stats")
  [ -n "$previous_secs" ] && growth=$(awk -v a="$secs" -v b="$previous_secs" 'BEGIN { if (b > 0) printf "%.1f", a / b }')
  previous_secs=$secs
  echo "| $label | $secs | $growth | $((kib / 1024)) | $rc |"
}
back_half_header() {
  echo
  echo "| $1 | seconds | growth | peak MiB | exit |"
  echo "|---|---|---|---|---|"
  previous_secs=""
}

# A dataset of N empty rows is a 12-byte IDX file declaring [N, 0]; every
# row is one shared empty vector, so memory grows by a reference per row.
# The largest, beyond the 2^24 empty rows a dataset may hold, is refused
# before any row is made.
bench_empty_rows() {
  back_half_header "IDX file of N empty rows (compile)"
  local n
  for n in 5000000 10000000 20000000; do
    python3 -c "import struct,sys; sys.stdout.buffer.write(b'\0\0\x08\x02' + struct.pack('>II', $n, 0))" > "rows-$n.idx"
    printf '@network\nf : Vector Rat 2 -> Vector Rat 1\n\n@dataset\nd : Vector (Vector Rat 0) %s\n\n@property\np : Bool\np = forall x . f x ! 0 >= 0\n' "$n" > "rows-$n.trv"
    measure_run "$n rows" 2097152 "$torvane" compile -s "rows-$n.trv" -t MarabouQueries \
      --network f:small.onnx --dataset "d:rows-$n.idx"
  done
  grep -q "empty rows, more than" "$scratch/run.out" && echo "(the largest: refused, more than 2^24 empty rows)"
}

# A decimal literal of D digits printed back (-t Explicit): one removal of
# the denominator's powers of 2 and 5, so time grows about linearly.
bench_rational_printing() {
  back_half_header "literal of D digits (compile -t Explicit)"
  local d
  for d in 200000 400000 800000; do
    python3 -c "print('@property\np : Bool\np = forall (x : Rat) . x <= 0.' + '7' * $d)" > "digits-$d.trv"
    measure_run "$d digits" 8388608 "$torvane" compile -s "digits-$d.trv" -t Explicit
  done
}

# Hashing a network file reads it in pieces, with no size limit: `validate`
# re-hashes the recorded network, here replaced by a larger (sparse) file of
# zeros, so the status is "unknown" (the file changed). Memory stays flat.
bench_network_hashing() {
  back_half_header "network of N MiB (validate)"
  printf '@network\nf : Vector Rat 2 -> Vector Rat 1\n\n@property\np : Bool\np = forall x . f x ! 0 >= 0\n' > hashed.trv
  cp small.onnx net.onnx
  "$torvane" compile -s hashed.trv -t MarabouQueries -o hashed-cache --network f:net.onnx > /dev/null 2>&1
  local mib
  for mib in 256 512 1024; do
    rm -f net.onnx; truncate -s "${mib}M" net.onnx
    measure_run "$mib MiB" 8388608 "$torvane" validate -c hashed-cache
  done
  rm -f net.onnx
}

# A network file of N MiB is read for its shapes as it is parsed, with no
# size limit: the small model followed by N MiB of a field no reader knows
# (a sparse file). Time and memory grow about linearly.
bench_network_reading() {
  back_half_header "network of N MiB (compile)"
  printf '@network\nf : Vector Rat 2 -> Vector Rat 1\n\n@property\np : Bool\np = forall x . f x ! 0 >= 0\n' > read.trv
  local mib bytes
  for mib in 256 512 1024; do
    bytes=$((mib << 20))
    cp small.onnx big.onnx
    perl -e 'my $n = shift; my $v = ""; while ($n >= 128) { $v .= chr(($n & 127) | 128); $n >>= 7 } print "\xa2\x06", $v, chr($n)' \
      "$bytes" >> big.onnx
    truncate -s $(($(stat -c %s big.onnx) + bytes)) big.onnx
    measure_run "$mib MiB" 8388608 "$torvane" compile -s read.trv -t MarabouQueries -o read-out --network f:big.onnx
  done
  rm -f big.onnx
}

# On standard output, the property `forall x . f x ! 0 OP 0 CONNECTIVE
# f x ! 0 OP 1 CONNECTIVE ...` of N comparisons, over a network with OUTPUTS
# outputs: comparison_chain OUTPUTS CONNECTIVE OP N.
comparison_chain() {
  awk -v m="$1" -v c="$2" -v op="$3" -v n="$4" 'BEGIN {
    printf "@network\nf : Vector Rat 2 -> Vector Rat %d\n\n@property\np : Bool\np = forall x . ", m
    for (i = 0; i < n; i++) printf "%sf x ! 0 %s %d", (i ? " " c " " : ""), op, i
    print "" }'
}

# Loss functions of nested connectives: N disjuncts under ProductLoss and N
# nested negations of folds under TorvaneLoss. Each connective writes each
# operand once, so time and output grow about linearly (written twice, an
# operand doubled the output per level and forty never ended).
bench_loss_nesting() {
  back_half_header "N nested connectives (compile -t loss)"
  local n head='@network\nf : Vector Rat 2 -> Vector Rat 3\n\n@property\np : Bool\np = forall x . '
  for n in 200 400 800; do
    comparison_chain 3 or '>=' "$n" > "or-$n.trv"
    measure_run "$n disjuncts, ProductLoss" 4194304 "$torvane" compile -s "or-$n.trv" -t ProductLoss
  done
  previous_secs=""
  for n in 200 400 800; do
    awk -v h="$head" -v n="$n" 'BEGIN { printf h; for (i = 0; i < n; i++) printf "not (fold (\\a c -> a and c) True [";
                                        printf "f x ! 0 >= 0"; for (i = 0; i < n; i++) printf ", f x ! 1 >= %d])", i; print "" }' > "not-folds-$n.trv"
    measure_run "$n negated folds, TorvaneLoss" 4194304 "$torvane" compile -s "not-folds-$n.trv" -t TorvaneLoss
  done
}

# A loss function of N conjuncts (`f x ! 0 > 0 and f x ! 0 > 1 and ...`)
# under DL2Loss: every `and` but the last waits for the one inside it, each
# deferred after the comparison before it solved a few metas. A deferred
# constraint once held a list of every unsolved meta, so memory grew with
# the square of N (8,000: 1.9 GB); it holds that set described now, and
# time and memory grow about linearly.
bench_loss_conjunctions() {
  back_half_header "N conjuncts (compile -t DL2Loss)"
  local n
  for n in 2000 4000 8000; do
    comparison_chain 2 and '>' "$n" > "and-$n.trv"
    measure_run "$n conjuncts, DL2Loss" 4194304 "$torvane" compile -s "and-$n.trv" -t DL2Loss
  done
}

# N one-line declarations before a property compiled to queries: the walk
# over the declarations puts each into the context for the rest of the
# walk, so time and memory grow with N.
bench_many_declarations() {
  back_half_header "N declarations before a property (compile -t VNNLibQueries)"
  local n
  cp "$repo_root/tests/golden/compile/finite-quantifiers-vnnlib/g.onnx" declarations.onnx
  for n in 2000 4000 8000; do
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "d%d : Rat\nd%d = %d\n\n", i, i, i;
                           printf "@network\ng : Vector Rat 2 -> Vector Rat 3\n\n@property\np : Bool\np = forall x . g x ! 0 >= d%d\n", n - 1 }' > "declarations-$n.trv"
    rm -rf declarations-out
    measure_run "$n declarations" 4194304 "$torvane" compile -s "declarations-$n.trv" -t VNNLibQueries -o declarations-out \
      --network g:declarations.onnx
  done
}

# N bounded quantified variables that no network reads, each related to
# nothing else: Fourier-Motzkin elimination combines each one's two bounds,
# touching only the assertions that mention it, so time grows about
# linearly.
bench_independent_bounded_variables() {
  back_half_header "N independent bounded variables no network reads (compile -t VNNLibQueries)"
  local n
  for n in 2500 5000 10000; do
    printf '@network\nf : Vector Rat 2 -> Vector Rat 1\n\n@property\np : Bool\np = forall x (u : Vector Rat %s) . (forall i . 0 <= u ! i <= 1) => f x ! 0 >= -1000\n' "$n" > "bounded-$n.trv"
    rm -rf bounded-out
    measure_run "$n variables" 4194304 "$torvane" compile -s "bounded-$n.trv" -t VNNLibQueries -o bounded-out \
      --network f:small.onnx
  done
}

bench_empty_rows
bench_loss_nesting
bench_loss_conjunctions
bench_many_declarations
bench_independent_bounded_variables
bench_rational_printing
bench_network_hashing
bench_network_reading
