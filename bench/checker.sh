#!/usr/bin/env bash
# Times `torvane check` on the inputs whose checking cost used to grow faster
# than their text, and prints each figure beside its goal:
#   - a literal of 100,000 decimals (`[0.5, 1.5, ...]`) against
#     `Vector Rat 100000`, and the same with every other one negated, with
#     the literal of whole numbers as the yardstick, run right before them:
#     the CPU time and peak memory ratios (goal <= 1.3) and KiB per element
#     (<= 2);
#   - `f x0 ... x(n-1) = x0` and `f = \x0 ... x(n-1) -> x0` for n = 1,000,
#     2,000, 3,000 and 4,000: CPU seconds and peak MiB at 3,000 (goal < 1 s,
#     < 200 MiB), and the growth per doubling from 1,000 to 4,000 (<= 2.2);
#   - `x = [[...[1]...]]` nested 250, 500 and 1,000 deep: CPU seconds at
#     1,000 (goal < 0.5 s) and the growth per doubling (<= 2.2);
#   - `x : Rat` defined by 500, 1,000 and 2,000 nested `if i <= 3 then i
#     else ...`, unused lets `let yi = i in ...`, annotated lets `let yi :
#     Rat = i in ...` and a chain `let yi = y(i-1) + 1 in ...`, and `p =
#     forall x . let y = 1 in ... f x ! 0 > 0` over a network f: CPU seconds
#     at 1,000 (goal < 1 s) and the growth of time and memory per doubling
#     (<= 2.2).
# Times are user plus system CPU seconds (from wait4, to the microsecond), so
# a busy machine changes them less than wall-clock seconds; each figure is
# the median of five runs. Each run is cut off after --limit seconds and held
# to 8 GiB of address space. --quick skips the 4,000 binders, the
# 1,000-deep literal and the 2,000-long expressions (the largest inputs).
#
# usage: bench/checker.sh [--torvane PATH] [--limit SECONDS] [--quick]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start checker.sh 300 2,20 "$@"
ulimit -v 8388608

python3 - <<'PY'
n = 100000
open("whole.trv", "w").write(f"v : Vector Rat {n}\nv = [" + ", ".join(str(i) for i in range(n)) + "]\n")
open("decimal.trv", "w").write(f"v : Vector Rat {n}\nv = [" + ", ".join(f"{i}.5" for i in range(n)) + "]\n")
open("negated.trv", "w").write(f"v : Vector Rat {n}\nv = [" + ", ".join(f"{'-' if i % 2 else ''}{i}.5" for i in range(n)) + "]\n")
for k in (1000, 2000, 3000, 4000):
    xs = " ".join(f"x{i}" for i in range(k))
    open(f"params-{k}.trv", "w").write(f"f {xs} = x0\n")
    open(f"lambda-{k}.trv", "w").write(f"f = \\{xs} -> x0\n")
for d in (250, 500, 1000):
    open(f"nested-{d}.trv", "w").write("x = " + "[" * d + "1" + "]" * d + "\n")
# Literals whose type only defaulting or the signature's Rat gives, in long
# expressions: nested ifs, unused lets, annotated lets and a chain of lets.
for n in (500, 1000, 2000):
    shapes = {
        "ifs": "".join(f"if {i} <= 3 then {i} else " for i in range(n)) + "0",
        "lets": "".join(f"let y{i} = {i} in " for i in range(n)) + "1",
        "annotated": "".join(f"let y{i} : Rat = {i} in " for i in range(n)) + "1",
        "chain": "let y0 = 1 in " + "".join(f"let y{i} = y{i - 1} + 1 in " for i in range(1, n)) + f"y{n - 1}",
    }
    for shape, body in shapes.items():
        open(f"{shape}-{n}.trv", "w").write("x : Rat\nx = " + body + "\n")
    # Unused lets under a quantifier over a network's input: the type of
    # each let is a meta over all the variables before it.
    open(f"forall-{n}.trv", "w").write("@network\nf : Vector Rat 2 -> Vector Rat 2\n\n@property\np : Bool\np = forall x . "
                                       + "let y = 1 in " * n + "f x ! 0 > 0\n")
PY

printf 'p : Bool\np = True\n' > warmup.trv
"$torvane" check -s warmup.trv > /dev/null 2>&1

failed=0
declare -A cpu kib
# One child's CPU seconds (user + system, to the microsecond) and peak KiB,
# from wait4, printed as "SECONDS KIB"; exits with the child's status.
cat > rusage.py <<'PY'
import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_RDWR)
    os.dup2(fd, 0)
    out = os.open("out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(out, 1); os.dup2(out, 2)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print(f"{usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss}")
sys.exit(os.waitstatus_to_exitcode(status))
PY
runs=5
# measure NAME: checks NAME.trv cold $runs times, leaving the median CPU
# seconds and peak KiB in cpu[NAME] and kib[NAME] (empty when a check failed
# or ran out of time).
measure() {
  local name=$1 i rc secs=() kibs=() s k
  echo "checker.sh: $name ..." >&2
  for ((i = 0; i < runs; i++)); do
    rm -f "$name.trvo"
    timeout "$limit" python3 rusage.py "$torvane" check -s "$name.trv" > stats
    rc=$?
    rm -f "$name.trvo"
    if [ "$rc" != 0 ]; then
      echo "checker.sh: FAILED: $name: exit $rc" >&2; head -n 5 out | sed 's/^/  | /' >&2
      failed=1; cpu[$name]=""; kib[$name]=""; return
    fi
    read -r s k < stats
    secs+=("$s"); kibs+=("$k")
  done
  cpu[$name]=$(printf '%s\n' "${secs[@]}" | sort -g | sed -n "$((runs / 2 + 1))p")
  kib[$name]=$(printf '%s\n' "${kibs[@]}" | sort -g | sed -n "$((runs / 2 + 1))p")
}
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mib() { [ -n "$1" ] && awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
# verdict VALUE GOAL: "yes" when VALUE <= GOAL, "no" otherwise, "" without a value.
verdict() { [ -n "$1" ] && awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g ? "yes" : "no") }'; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $(verdict "$3" "$4") |"); }

measure whole; measure decimal; measure negated
for lit in decimal negated; do
  label="100,000 decimals"; [ "$lit" = negated ] && label="100,000 decimals, half negated"
  row "$label: CPU time / whole numbers'" "${cpu[$lit]:-FAILED} s / ${cpu[whole]:-FAILED} s" \
    "$(ratio "${cpu[$lit]}" "${cpu[whole]}")" 1.3
  row "$label: peak memory / whole numbers'" "$(mib "${kib[$lit]}") MiB / $(mib "${kib[whole]}") MiB" \
    "$(ratio "${kib[$lit]}" "${kib[whole]}")" 1.3
  row "$label: KiB per element" "$(mib "${kib[$lit]}") MiB peak" \
    "$([ -n "${kib[$lit]}" ] && awk -v k="${kib[$lit]}" 'BEGIN { printf "%.2f", k / 100000 }')" 2
done

# growth LABEL KEY FROM UNIT [memory]: the rows of CPU time (and with
# "memory", peak memory) growth from input KEY-FROM to KEY-(2 FROM).
growth() {
  local label=$1 key=$2 from=$3 to=$(( 2 * $3 )) unit=$4
  row "$label, $from to $to$unit: CPU time growth" "${cpu[$key-$to]:-FAILED} s / ${cpu[$key-$from]:-FAILED} s" \
    "$(ratio "${cpu[$key-$to]}" "${cpu[$key-$from]}")" 2.2
  [ "${5:-}" = memory ] || return 0
  row "$label, $from to $to$unit: peak memory growth" "$(mib "${kib[$key-$to]}") MiB / $(mib "${kib[$key-$from]}") MiB" \
    "$(ratio "${kib[$key-$to]}" "${kib[$key-$from]}")" 2.2
}

binders=(1000 2000 3000)
[ "$quick" = 1 ] || binders+=(4000)
for form in params lambda; do
  for k in "${binders[@]}"; do measure "$form-$k"; done
  row "$form, 3,000 binders: CPU seconds" "${cpu[$form-3000]:-FAILED} s" "${cpu[$form-3000]}" 1
  row "$form, 3,000 binders: peak MiB" "$(mib "${kib[$form-3000]}") MiB" "$(mib "${kib[$form-3000]}")" 200
  for k in 1000 2000; do
    [ "$quick" = 1 ] && [ "$k" = 2000 ] && continue
    growth "$form" "$form" "$k" " binders" memory
  done
done

depths=(250 500)
[ "$quick" = 1 ] || depths+=(1000)
for d in "${depths[@]}"; do measure "nested-$d"; done
[ "$quick" = 1 ] || row "nested literal, 1,000 deep: CPU seconds" "${cpu[nested-1000]:-FAILED} s" "${cpu[nested-1000]}" 0.5
for d in 250 500; do
  [ "$quick" = 1 ] && [ "$d" = 500 ] && continue
  growth "nested literal" nested "$d" " deep"
done

sizes=(500 1000)
[ "$quick" = 1 ] || sizes+=(2000)
for shape in ifs lets annotated chain forall; do
  case $shape in
    ifs) label="nested ifs of literals" ;; lets) label="unused lets of literals" ;;
    annotated) label="annotated lets (: Rat)" ;; chain) label="chain of lets (y = y' + 1)" ;;
    forall) label="unused lets under forall x" ;;
  esac
  for n in "${sizes[@]}"; do measure "$shape-$n"; done
  row "$label, 1,000: CPU seconds" "${cpu[$shape-1000]:-FAILED} s" "${cpu[$shape-1000]}" 1
  for n in 500 1000; do
    [ "$quick" = 1 ] && [ "$n" = 1000 ] && continue
    growth "$label" "$shape" "$n" "" memory
  done
done

echo "| figure | measured | value | goal (at most) | met |"
echo "|---|---|--:|--:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "CPU seconds (user + system) and peak resident memory of a cold \`check\`, medians of $runs runs; torvane $("$torvane" --version 2>/dev/null | head -n 1), $(nproc) cores."
[ "$failed" = 0 ] || { echo "checker.sh: some checks failed (see above)" >&2; exit 1; }
