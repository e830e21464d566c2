#!/usr/bin/env bash
# Times `torvane compile` to verifier queries on the image-robustness example
# (a 784-16-10 classifier, an epsilon ball around every image of a dataset)
# for generated datasets of N images, in both query formats, and prints a
# Markdown table on standard output: seconds, peak resident memory, bytes
# written, the largest query file, and the seconds `cp -r` takes to copy the
# written folder. Progress and errors go to standard error.
#
# Everything runs in a scratch folder that is removed afterwards, with the
# standard library installed into a scratch user folder (TORVANE_PATH). One
# warm-up compile (N = 1) installs the library and writes the
# specification's interface file first; it is not part of any figure.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/compile.sh [--torvane PATH] [--onnx-gen PATH] [--quick] [-h]

Compiles examples/image-robustness/image-robustness.trv with the generated
`image` network (torvane-onnx-gen --preset image) and generated IDX datasets
of N = 10, 100 and 1,000 images to MarabouQueries and VNNLibQueries, and
prints a Markdown table per run: seconds, peak MiB, bytes written, largest
query file, seconds of `cp -r` of the written folder, and the two ratios the
goals are stated in.

  --torvane PATH   the torvane binary (default: build-release/torvane)
  --onnx-gen PATH  the ONNX generator (default: torvane-onnx-gen beside torvane)
  --quick          skip N = 1,000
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
torvane=$(realpath "$torvane")
onnxgen=$(realpath "$onnxgen")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-compile-bench.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
export TORVANE_PATH="$scratch/user"
cd "$scratch" || exit 2

cp "$root/examples/image-robustness/image-robustness.trv" spec.trv
if ! "$onnxgen" --preset image classifier.onnx 2> onnxgen.err; then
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

# compile N FORMAT OUT: runs the compile under GNU time; sets secs and kib.
compile() {
  local n=$1 format=$2 out=$3
  rm -rf "$out"
  if ! /usr/bin/time -f '%e %M' -o time.txt "$torvane" compile -s spec.trv -t "$format" -o "$out" \
      --network classifier:classifier.onnx --dataset "images:images-$n.idx" --dataset "labels:labels-$n.idx" \
      --parameter epsilon:0.01 > compile.out 2> compile.err; then
    echo "compile.sh: compile failed for N = $n, $format:" >&2; tail -n 5 compile.err >&2
    return 1
  fi
  read -r secs kib < time.txt
}

now() { date +%s.%N; }

make_dataset 1
echo "compile.sh: warm-up (standard library, interface file)" >&2
compile 1 MarabouQueries warmup || exit 1

sizes=(10 100 1000)
[ $quick = 1 ] && sizes=(10 100)

status=0
echo "| N | format | seconds | peak MiB | bytes written | files | largest query | \`cp -r\` seconds | time / cp | peak / (4 × (largest query + dataset)) |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  make_dataset "$n"
  dataset=$(( $(stat -c %s "images-$n.idx") + $(stat -c %s "labels-$n.idx") ))
  for format in MarabouQueries VNNLibQueries; do
    echo "compile.sh: N = $n, $format" >&2
    if ! compile "$n" "$format" out; then
      echo "| $n | $format | FAILED | | | | | | | |"; status=1; continue
    fi
    bytes=$(find out -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    files=$(find out -type f | wc -l)
    largest=$(find out -type f -name '*-query*' -printf '%s\n' | sort -n | tail -n 1)
    sync
    start=$(now); cp -r out out-copy; end=$(now)
    rm -rf out-copy
    awk -v n="$n" -v f="$format" -v s="$secs" -v k="$kib" -v b="$bytes" -v files="$files" -v l="${largest:-0}" \
        -v d="$dataset" -v c0="$start" -v c1="$end" 'BEGIN {
      cp = c1 - c0; if (cp <= 0) cp = 0.001
      printf "| %d | %s | %.2f | %.1f | %.0f | %d | %d | %.3f | %.1f | %.2f |\n",
             n, f, s, k / 1024, b, files, l, cp, s / cp, (k * 1024) / (4 * (l + d))
    }'
  done
done
exit $status
