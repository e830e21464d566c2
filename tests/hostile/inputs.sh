#!/usr/bin/env bash
# A table of small (or generated) specifications that once made
# `torvane check` (and, at the end, `torvane compile`) hang, exhaust memory,
# crash or answer wrongly. Each must
# end within a generous bound with the expected exit code and message, and
# no output may show an internal error, a signal or raw C++ exception text.
# How fast they end is measured by bench/hostile.sh, not here.
#
# usage: inputs.sh TORVANE_BINARY [SECONDS_PER_CASE]
set -uo pipefail
bin=$(realpath "$1")
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
bound=${2:-300}
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
cd "$scratch" || exit 2
pass=0; fail=0

# Generated inputs.
awk 'BEGIN { printf "p = "; for (i = 0; i < 300000; i++) printf "not "; print "True" }' > deep-not.trv
awk 'BEGIN { printf "f : Bool -> Bool\nf x = x\n\np = "; for (i = 0; i < 300000; i++) printf "f (";
             printf "True"; for (i = 0; i < 300000; i++) printf ")"; print "" }' > deep-app.trv
awk 'BEGIN { printf "x : Nat\nx = "; for (i = 0; i < 500000; i++) printf "("; printf "1";
             for (i = 0; i < 500000; i++) printf ")"; print "" }' > deep-brackets.trv
awk 'BEGIN { printf "x : Rat\nx = 1"; for (i = 1; i < 200; i++) printf " + 1"; print "" }' > sum-200.trv
awk 'BEGIN { printf "x = "; for (i = 1; i <= 30; i++) printf "let a%d = %d in ", i, i; print "a1 + a30" }' > nested-lets.trv
awk 'BEGIN { printf "x : Rat\nx = "; for (i = 1; i <= 30; i++) printf "let a%d = %d in ", i, i;
             printf "a1"; for (i = 2; i <= 30; i++) printf " + a%d", i; print "" }' > nested-lets-sum.trv
awk 'BEGIN { printf "x : Rat\nx = "; for (i = 0; i < 1000; i++) printf "let y%d : Rat = %d in ", i, i; print "1" }' > annotated-lets.trv
awk 'BEGIN { printf "@network\nf : Vector Rat 2 -> Vector Rat 2\n\n@property\np : Bool\np = forall x . ";
             for (i = 0; i < 200; i++) printf "let y = 1 in "; print "f x ! 0 > 0" }' > forall-lets.trv
# Many binders: every untyped parameter gets a meta applied to the
# parameters before it, and each is generalised into an implicit binder.
awk 'BEGIN { printf "f"; for (i = 0; i < 500; i++) printf " x%d", i; print " = x0" }' > params-500.trv
awk 'BEGIN { printf "f = \\"; for (i = 0; i < 500; i++) printf "x%d ", i; print "-> x0" }' > lambda-500.trv
printf 'x = \033[31m\n' > escape.trv
printf 'x = \000\n' > nul.trv

# run NAME FILE-OR-TEXT EXIT EXPECTED-TEXT [global options...]
run() {
  local name=$1 file=$2 want=$3 text=$4; shift 4
  local out="$scratch/$name.out" log="$scratch/$name.log"
  [ -f "$file" ] || printf '%b' "$file" > "$name.trv"
  [ -f "$file" ] || file="$name.trv"
  timeout "$bound" "$bin" "$@" check -s "$file" > "$out" 2>&1 < /dev/null
  local rc=$?
  local ok=1
  if [ "$rc" = 124 ]; then ok=0; echo "--- $name: did not end within $bound s"; fi
  if [ "$rc" != "$want" ] && [ "$rc" != 124 ]; then ok=0; echo "--- $name: exit code $rc, expected $want"; fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$out"; then ok=0; echo "--- $name: output lacks: $text"; fi
  if grep -qE 'std::|bad_alloc|vector::|developer error|Segmentation|AddressSanitizer|runtime error' "$out"; then
    ok=0; echo "--- $name: internal failure shown"
  fi
  if grep -q $'\033\\[31m' "$out"; then ok=0; echo "--- $name: a control sequence from the input was echoed"; fi
  if [ $ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); head -c 2000 "$out" | sed 's/^/    | /'; fi
}

insufficient="insufficient information to find a valid type for the overloaded expression"
# 1. Non-termination of defaulting.
run big-or-of-literal 'x = bigOr 0\n' 1 "$insufficient '0'"
run forall-in-literal 'p = forall x in 3 . x\n' 1 "$insufficient '3'"
run literal-at-unknown-type-function \
  'h : {g : Type -> Type} -> g Bool -> Bool\nh x = True\n\np = h 1\n' 1 "$insufficient '1'"
# 2. Nested lets of unannotated literals: each let's type holds the values
# of the lets around it several times, as shared nodes; every walk
# (substitution, evaluation, quoting, meta search, pruning) visits a shared
# node once, or thirty lets would take longer than the universe's age.
run nested-lets nested-lets.trv 0 ""
run nested-lets-sum nested-lets-sum.trv 0 ""
# A thousand lets: every meta made inside a let is applied to its
# variable, so substituting each bound value into the type of the let's
# body rebuilt the types of all the lets inside it (cubic in the lets).
run annotated-lets annotated-lets.trv 0 ""
# Unused lets under a quantifier: the type of each let is a meta over the
# variables before it, solved with another meta over the same variables.
# Stored as k lambdas and substituted as a spine of k variables, that cost
# memory quadratic in the lets (10,000 took over 22 GB); what it costs at
# size is measured by bench/checker.sh.
run forall-lets forall-lets.trv 0 ""
# 3. Many binders: generalising over one meta per parameter is not
# quadratic in the size of the declaration.
run params-500 params-500.trv 0 ""
run lambda-500 lambda-500.trv 0 ""
# 4. Large finite types are not unrolled while checking.
run forall-large-index 'p : Bool\np = forall (i : Index 10000000) . True\n' 0 ""
run forall-huge-index 'p : Bool\np = forall (i : Index 100000000) . True\n' 0 ""
run foreach-largest-vector 'v : Vector Rat 9223372036854775807\nv = foreach i . 0\n' 0 ""
# 5. Nesting beyond the limit is refused with a message; brackets alone are
# refused while parsing, at twice the limit.
run deep-not deep-not.trv 1 "the expression is nested too deeply (more than 200000 levels"
run deep-application deep-app.trv 1 "the expression is nested too deeply (more than 200000 levels"
run deep-brackets deep-brackets.trv 1 "the expression is nested too deeply (more than 200000 levels"
# 6. A log of maximal detail stays bounded per record.
run sum-logged sum-200.trv 0 "" --logging MaxDetail --redirect-logs "$scratch/sum.log"
if [ -f "$scratch/sum.log" ] && [ "$(stat -c %s "$scratch/sum.log")" -gt $((64 * 1024 * 1024)) ]; then
  fail=$((fail + 1)); echo "--- sum-logged: log of $(stat -c %s "$scratch/sum.log") bytes"
fi
rm -f "$scratch/sum.log"
# 13. Control characters are escaped when echoed.
run escape-character escape.trv 1 "Unknown symbol '\\x1B'"
run nul-character nul.trv 1 "Unknown symbol '\\x00'"
# 14. Natural-number sizes never wrap into another, accepted type.
run index-size-overflow 'x : Index (9223372036854775807 + 1)\nx = 0\n' 1 \
  "unable to determine if '0' is a valid index of size '9223372036854775807 + 1'"
run vector-size-overflow 'v : Vector Rat (9223372036854775807 * 2 + 2)\nv = []\n' 1 ""

# 3. Long unannotated literals: each element's literal has its own metas and
# instance constraints, so solving and generalisation must not cost the
# square (or cube) of the length.
awk 'BEGIN { printf "x = ["; for (i = 0; i < 2000; i++) printf "%s%d", (i ? ", " : ""), i; print "]" }' > list-2000.trv
awk 'BEGIN { printf "x = ["; for (i = 0; i < 60; i++) printf "%s[1, 2]", (i ? ", " : ""); print "]" }' > pairs-60.trv
awk 'BEGIN { printf "x = ["; for (i = 0; i < 160; i++) printf "%s[1, 2]", (i ? ", " : ""); print "]" }' > pairs-160.trv
run unannotated-literal list-2000.trv 0 ""
run unannotated-pairs pairs-60.trv 1 "expected '[1, 2]' to be of type '?7 ?9' but was unable to prove it."
# Each pair's literal type is defaulted in turn; the trials of the pairs'
# deferred instance constraints, rolled back, leave the others' records
# standing, so a default does not make every constraint try its candidates.
run unannotated-pairs-160 pairs-160.trv 1 "expected '[1, 2]' to be of type '?7 ?9' but was unable to prove it."
# Nested lets of unannotated literals: each literal's instance constraint is
# deferred with several candidates, and is attempted again only when what
# its attempt reads has changed, not whenever any meta is solved.
awk 'BEGIN { printf "x = "; for (i = 0; i < 60; i++) printf "let a%d = %d in ", i, i; print "a0" }' > lets-60.trv
run unannotated-lets lets-60.trv 0 ""
# A declaration without a signature comparing a chain of lets leaves an
# instance constraint per addition and literal to generalise over; one
# binder at a time walked the declaration and every constraint once per
# constraint (cubic in the lets: 150 took 2 s in a release build, 400 over
# 20 s).
awk 'BEGIN { printf "p x = (let a0 = x + 1 in "; for (i = 1; i <= 150; i++) printf "let a%d = a%d + 1 in ", i, i - 1;
             print "a150) >= 0" }' > compared-lets-150.trv
run compared-lets compared-lets-150.trv 0 ""
# With a log at MidDetail the binders are still prepended one at a time:
# both ways give the same interface file.
awk 'BEGIN { printf "p x y = (let a0 = x + y in "; for (i = 1; i <= 12; i++) printf "let a%d = a%d * %s in ", i, i - 1, (i % 3 ? "2" : "y");
             print "a12 - x) >= y\n\n@property\nq : Bool\nq = p 1 2.5" }' > compared-lets-12.trv
timeout "$bound" "$bin" check -s compared-lets-12.trv > /dev/null 2>&1 < /dev/null && mv compared-lets-12.trvo unlogged.trvo &&
  timeout "$bound" "$bin" --logging MidDetail --redirect-logs compared-lets-12.log check -s compared-lets-12.trv \
    > /dev/null 2>&1 < /dev/null && cmp -s unlogged.trvo compared-lets-12.trvo
if [ $? = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "--- compared-lets-logged: the interface files differ"; fi
# Nested unused lets of a list literal or a lambda, without a signature: the
# declaration's type holds every bound value, each value holding those bound
# before it, so a substitution, evaluation or quote that copies a shared
# value instead of sharing it costs time and memory exponential in the
# number of lets (20 took 16 s and 1 GB, 30 more than the machine's memory).
awk 'BEGIN { printf "x = "; for (i = 0; i < 40; i++) printf "let y%d = [1] in ", i; print "1" }' > list-lets-40.trv
awk 'BEGIN { printf "x = "; for (i = 0; i < 60; i++) printf "let y%d = \\z -> z in ", i; print "1" }' > lambda-lets-60.trv
awk 'BEGIN { printf "x = "; for (i = 0; i < 40; i++) printf "let y%d = \\z w -> z in ", i; print "1" }' > lambdas-lets-40.trv
awk 'BEGIN { printf "x = "; for (i = 0; i < 40; i++) printf "let y%d = \\z -> z + 1 in ", i; print "1" }' > successor-lets-40.trv
run unannotated-list-lets list-lets-40.trv 1 "$insufficient '1'"
run unannotated-lambda-lets lambda-lets-60.trv 1 "Unable to infer type of bound variable"
run unannotated-two-binder-lambda-lets lambdas-lets-40.trv 1 "Unable to infer type of bound variable"
run unannotated-successor-lets successor-lets-40.trv 1 "$insufficient '1'"

# Loss functions of nested connectives: a translation that wrote an operand
# twice (Product's `P + Q - P * Q`, TorvaneLoss's negation
# `if P == 0 then 1 else -P`) doubled the output at every level, so forty
# disjuncts, premises or negated folds never ended. Each operand is now
# written once, and the output grows with the source.
# compile_run NAME FILE TARGET MOST [OPTIONS...]: `torvane compile -t TARGET`
# of FILE (with the options) ends with exit 0 and writes at most MOST bytes
# to standard output.
compile_run() {
  local name=$1 file=$2 target=$3 most=$4; shift 4
  local out="$scratch/$name.out" size
  timeout "$bound" "$bin" compile -s "$file" -t "$target" "$@" > "$out" 2> "$scratch/$name.log" < /dev/null
  local rc=$?
  size=$(stat -c %s "$out")
  if [ "$rc" = 0 ] && [ "$size" -le "$most" ]; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "--- $name: exit code $rc and $size bytes of output (expected 0 and at most $most)"
    head -c 2000 "$scratch/$name.log" | sed 's/^/    | /'
  fi
}
network='@network\nf : Vector Rat 2 -> Vector Rat 3\n\n@property\np : Bool\np = forall x . '
awk -v h="$network" 'BEGIN { printf h; for (i = 0; i < 40; i++) printf "%sf x ! 0 >= %d", (i ? " or " : ""), i; print "" }' > or-40.trv
awk -v h="$network" 'BEGIN { printf h; for (i = 0; i < 40; i++) printf "%sf x ! 0 >= %d", (i ? " => " : ""), i; print "" }' > implies-40.trv
awk -v h="$network" 'BEGIN { printf h; for (i = 0; i < 40; i++) printf "not (fold (\\a c -> a and c) True [";
                             printf "f x ! 0 >= 0"; for (i = 0; i < 40; i++) printf ", f x ! 1 >= %d])", i; print "" }' > not-folds-40.trv
compile_run product-or-chain or-40.trv ProductLoss 100000
compile_run product-implication-chain implies-40.trv ProductLoss 100000
compile_run torvane-negated-folds not-folds-40.trv TorvaneLoss 100000

# Many declarations before a property: compiling to queries copied the map
# of declarations in scope for every declaration and kept every copy, time
# and memory quadratic in their number (8,000 declarations of one line:
# 21 s and 7 GB; 6,000 here did not end within the bound under the
# sanitizers). The network is the collision-avoidance example's controller.
awk 'BEGIN { for (i = 0; i < 6000; i++) printf "d%d : Rat\nd%d = %d\n\n", i, i, i;
             printf "@network\nf : Vector Rat 5 -> Vector Rat 5\n\n@property\np : Bool\np = forall x . f x ! 0 >= d5999\n" }' > many-declarations.trv
compile_run many-declarations many-declarations.trv VNNLibQueries 0 -o many-declarations-queries \
  --network "f:$examples/collision-avoidance/controller.onnx"

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
