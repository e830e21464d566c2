#!/usr/bin/env bash
# Builds the libFuzzer target of the parser (readAndParseProg, elaboration and
# the print/re-read round trip) with clang-14 and runs it for a bounded time.
#
#   fuzz/run.sh [seconds]        (default 60)
#
# Findings (crash-*, timeout-*, oom-* files) are written to build-fuzz/.
# Not part of CI.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_OUT:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-60}
CXX=${FUZZ_CXX:-clang++-14}

mkdir -p "$OUT/corpus"

SOURCES=(
  "$ROOT"/fuzz/ParseFuzzer.cpp
  "$ROOT"/src/Torvane/Syntax/*.cpp
  "$ROOT"/src/Torvane/Prelude/Doc.cpp
  "$ROOT"/src/Torvane/Prelude/Show.cpp
)
[ -f "$ROOT/src/Torvane/Prelude/Exception.cpp" ] && SOURCES+=("$ROOT/src/Torvane/Prelude/Exception.cpp")

echo "Building $OUT/parse_fuzzer"
"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$ROOT/src" "${SOURCES[@]}" -lgmpxx -lgmp -lfmt -o "$OUT/parse_fuzzer"

echo "Fuzzing for $SECONDS_TO_RUN s"
cd "$OUT"
./parse_fuzzer -max_total_time="$SECONDS_TO_RUN" -timeout=10 -max_len=4096 -print_final_stats=1 \
  -dict="$ROOT/fuzz/trv.dict" "$OUT/corpus" "$ROOT/fuzz/seeds"
