#!/usr/bin/env bash
# Builds the libFuzzer target of the parser (readAndParseProg, elaboration and
# the print/re-read round trip) with clang-14 and runs it for a bounded time.
#
#   fuzz/run.sh [seconds]        (default 60)
#
# The syntax and prelude sources are compiled straight into an archive (not
# through CMake), so only the objects the target needs are linked. Findings
# (crash-*, timeout-*, oom-* files) are written to build-fuzz/. Not part of CI.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_OUT:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-60}
CXX=${FUZZ_CXX:-clang++-14}
JOBS=${JOBS:-$(nproc)}

mkdir -p "$OUT/corpus" "$OUT/obj"
rm -f "$OUT"/obj/*.o

FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all -I"$ROOT/src")
export CXX OUT
export FLAGS_TEXT="${FLAGS[*]}"

echo "Compiling the syntax library"
compile() {
  local src=$1
  local name
  name=$(echo "${src#*/src/Torvane/}" | tr '/' '_')
  # shellcheck disable=SC2086
  "$CXX" $FLAGS_TEXT -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$OUT/obj/${name%.cpp}.o" \
    || echo "warning: $src does not compile; left out" >&2
}
export -f compile
find "$ROOT/src/Torvane/Syntax" "$ROOT/src/Torvane/Prelude" -name '*.cpp' -print0 |
  xargs -0 -n 1 -P "$JOBS" bash -c 'compile "$0"'
rm -f "$OUT/libsyntax_fuzz.a"
ar rcs "$OUT/libsyntax_fuzz.a" "$OUT"/obj/*.o

echo "Linking $OUT/parse_fuzzer"
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined "$ROOT/fuzz/ParseFuzzer.cpp" "$OUT/libsyntax_fuzz.a" \
  -lgmpxx -lgmp -lmpfr -lfmt -lxxhash -o "$OUT/parse_fuzzer"

echo "Fuzzing for $SECONDS_TO_RUN s"
cd "$OUT"
./parse_fuzzer -max_total_time="$SECONDS_TO_RUN" -timeout=10 -max_len=4096 -print_final_stats=1 \
  -dict="$ROOT/fuzz/trv.dict" "$OUT/corpus" "$ROOT/fuzz/seeds"
