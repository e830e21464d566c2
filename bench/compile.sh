#!/usr/bin/env bash
# Times `torvane compile` to verifier queries on the image-robustness example
# (a 784-256-256-10 classifier, an epsilon ball of 0.03 around every image of
# a dataset) for generated datasets of N images, in both query formats, and
# prints two Markdown tables on standard output:
#   - per N and format: seconds, peak resident memory (also over the peak of
#     one image's compile), bytes written, the largest query file, and the
#     seconds `cp -r` takes to copy the written folder;
#   - the yardstick at N = 100: the checked-in script bench/vnnlib_yardstick.py
#     (numpy; Debian's python3-numpy under /usr/bin/python3) writes the same
#     VNN-LIB properties from the same IDX files, timed in the same run as
#     compile on all processors and on one (taskset), and the ratios.
# Progress and errors go to standard error.
#
# Everything runs in a scratch folder that is removed afterwards, with the
# standard library installed into a scratch user folder (TORVANE_PATH). One
# warm-up compile (N = 1) installs the library and writes the
# specification's interface file first; it is not part of any figure.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/compile.sh [--torvane PATH] [--onnx-gen PATH] [--quick] [-h]

Compiles examples/image-robustness/image-robustness.trv with a generated
784-256-256-10 network and generated IDX datasets of N = 10, 100 and 1,000
images (epsilon 0.03) to MarabouQueries and VNNLibQueries, and prints a
Markdown table per run: seconds, peak MiB, the peak over that of one image,
bytes written, largest query file, seconds of `cp -r` of the written folder,
and the ratios the goals are stated in. Then, at N = 100, the yardstick
script bench/vnnlib_yardstick.py beside compile on all processors and on
one, three rounds taken in turn, with the medians and their ratios.

  --torvane PATH   the torvane binary (default: build-release/torvane)
  --onnx-gen PATH  the ONNX generator (default: torvane-onnx-gen beside torvane)
  --quick          skip N = 1,000 and take one round of the yardstick
  -h, --help       show this help

Exits 1 when a compile fails (naming the run), 2 on a usage error.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
torvane="$root/build-release/torvane"
onnxgen=""
quick=0

while [ $# -gt 0 ]; do
  case "$1" in
    --torvane)
      if [ $# -lt 2 ]; then echo "compile.sh: --torvane needs a path" >&2; usage >&2; exit 2; fi
      torvane=$2; shift 2 ;;
    --torvane=*) torvane=${1#--torvane=}; shift ;;
    --onnx-gen)
      if [ $# -lt 2 ]; then echo "compile.sh: --onnx-gen needs a path" >&2; usage >&2; exit 2; fi
      onnxgen=$2; shift 2 ;;
    --onnx-gen=*) onnxgen=${1#--onnx-gen=}; shift ;;
    --quick) quick=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "compile.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done

[ -n "$onnxgen" ] || onnxgen="$(dirname "$torvane")/torvane-onnx-gen"
for tool in "$torvane" "$onnxgen"; do
  if [ ! -f "$tool" ] || [ ! -x "$tool" ]; then
    echo "compile.sh: no executable at $tool (run 'make bench' or pass --torvane/--onnx-gen)" >&2
    exit 2
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "compile.sh: GNU time is missing (/usr/bin/time, Debian package 'time')" >&2
  exit 2
fi
yardstick="$root/bench/vnnlib_yardstick.py"
if ! /usr/bin/python3 -c 'import numpy' 2> /dev/null; then
  echo "compile.sh: the yardstick needs numpy for /usr/bin/python3 (Debian package 'python3-numpy', see scripts/setup.sh)" >&2
  exit 2
fi
torvane=$(realpath "$torvane")
onnxgen=$(realpath "$onnxgen")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-compile-bench.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
cd "$scratch" || exit 2

cp "$root/examples/image-robustness/image-robustness.trv" spec.trv
printf 'input 1 28 28\nflatten\ndense 784 256 random 7 : random 8\nrelu\ndense 256 256 random 9 : random 10\nrelu\ndense 256 10 random 11 : random 12\n' \
  > classifier.description
if ! "$onnxgen" classifier.description classifier.onnx 2> onnxgen.err; then
  echo "compile.sh: the ONNX generator failed:" >&2; cat onnxgen.err >&2; exit 1
fi

# IDX files of N images (28 x 28, 32-bit floats in [0, 1]) and N labels
# (unsigned bytes), the same values on every run.
make_dataset() {
  python3 - "$1" <<'EOF'
import struct, sys
n = int(sys.argv[1])
with open(f"images-{n}.idx", "wb") as f:
    f.write(struct.pack(">BBBB", 0, 0, 0x0D, 3) + struct.pack(">III", n, 28, 28))
    for k in range(n):
        f.write(struct.pack(">784f", *(((k * 7919 + p * 104729) % 256) / 255.0 for p in range(784))))
with open(f"labels-{n}.idx", "wb") as f:
    f.write(struct.pack(">BBBB", 0, 0, 0x08, 1) + struct.pack(">I", n))
    f.write(bytes(k % 10 for k in range(n)))
EOF
}

epsilon=0.03

# compile N FORMAT OUT [PREFIX...]: runs the compile under GNU time (after
# PREFIX, such as taskset); sets secs and kib.
compile() {
  local n=$1 format=$2 out=$3
  shift 3
  rm -rf "$out"
  if ! "$@" /usr/bin/time -f '%e %M' -o time.txt "$torvane" compile -s spec.trv -t "$format" -o "$out" \
      --network classifier:classifier.onnx --dataset "images:images-$n.idx" --dataset "labels:labels-$n.idx" \
      --parameter "epsilon:$epsilon" > compile.out 2> compile.err; then
    echo "compile.sh: compile failed for N = $n, $format:" >&2; tail -n 5 compile.err >&2
    return 1
  fi
  read -r secs kib < time.txt
}

now() { date +%s.%N; }

make_dataset 1
echo "compile.sh: warm-up (standard library, interface file)" >&2
compile 1 MarabouQueries warmup || exit 1
# The peak of one image's compile, in each format: the memory one worker
# needs for one image (with everything every run holds).
declare -A one_image_kib
for format in MarabouQueries VNNLibQueries; do
  compile 1 "$format" warmup || exit 1
  one_image_kib[$format]=$kib
done

sizes=(10 100 1000)
[ $quick = 1 ] && sizes=(10 100)

status=0
echo "| N | format | seconds | peak MiB | peak / one image's | bytes written | files | largest query | \`cp -r\` seconds | time / cp | peak / (4 × (largest query + dataset)) |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  make_dataset "$n"
  dataset=$(( $(stat -c %s "images-$n.idx") + $(stat -c %s "labels-$n.idx") ))
  for format in MarabouQueries VNNLibQueries; do
    echo "compile.sh: N = $n, $format" >&2
    if ! compile "$n" "$format" out; then
      echo "| $n | $format | FAILED | | | | | | | | |"; status=1; continue
    fi
    bytes=$(find out -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    files=$(find out -type f | wc -l)
    largest=$(find out -type f -name '*-query*' -printf '%s\n' | sort -n | tail -n 1)
    sync
    start=$(now); cp -r out out-copy; end=$(now)
    rm -rf out-copy
    awk -v n="$n" -v f="$format" -v s="$secs" -v k="$kib" -v k1="${one_image_kib[$format]}" -v b="$bytes" \
        -v files="$files" -v l="${largest:-0}" -v d="$dataset" -v c0="$start" -v c1="$end" 'BEGIN {
      cp = c1 - c0; if (cp <= 0) cp = 0.001
      printf "| %d | %s | %.2f | %.1f | %.2f | %.0f | %d | %d | %.3f | %.1f | %.2f |\n",
             n, f, s, k / 1024, k / k1, b, files, l, cp, s / cp, (k * 1024) / (4 * (l + d))
    }'
  done
done

# The yardstick at N = 100: the script, then compile in each format on all
# processors and on processor 0 alone, round after round, so that a change
# in the machine's load touches all of them alike; the medians are compared.
n=100
rounds=3
[ $quick = 1 ] && rounds=1
make_dataset "$n"
declare -A times
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for round in $(seq "$rounds"); do
  echo "compile.sh: yardstick, round $round of $rounds" >&2
  rm -rf yardstick-out
  if ! taskset -c 0 /usr/bin/time -f '%e %M' -o time.txt /usr/bin/python3 "$yardstick" "images-$n.idx" "labels-$n.idx" \
      "$epsilon" yardstick-out > yardstick.out 2>&1; then
    echo "compile.sh: the yardstick script failed:" >&2; tail -n 5 yardstick.out >&2; exit 1
  fi
  read -r secs kib < time.txt
  times[script]+=" $secs"
  for format in VNNLibQueries MarabouQueries; do
    compile "$n" "$format" out || exit 1
    times[$format-all]+=" $secs"
    compile "$n" "$format" out taskset -c 0 || exit 1
    times[$format-one]+=" $secs"
  done
done
script=$(echo "${times[script]}" | median)
echo
echo "Yardstick: bench/vnnlib_yardstick.py writes the $n VNN-LIB properties in $script s (median of $rounds, processor 0)."
echo
echo "| N | format | compile s, all processors | / script (goal ≤ 1.0) | compile s, one processor | / script (goal ≤ 3.0) |"
echo "|---:|---|---:|---:|---:|---:|"
for format in VNNLibQueries MarabouQueries; do
  all=$(echo "${times[$format-all]}" | median)
  one=$(echo "${times[$format-one]}" | median)
  awk -v n="$n" -v f="$format" -v a="$all" -v o="$one" -v s="$script" 'BEGIN {
    if (s <= 0) s = 0.001
    printf "| %d | %s | %.2f | %.2f | %.2f | %.2f |\n", n, f, a, a / s, o, o / s
  }'
done
exit $status
