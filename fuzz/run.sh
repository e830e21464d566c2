#!/usr/bin/env bash
# Builds a libFuzzer target with clang-14 and runs it for a bounded time:
#   parse  the parser (readAndParseProg, elaboration and the print/re-read
#          round trip), ParseFuzzer.cpp;
#   check  scope and type checking of what parses, against the standard
#          library, CheckFuzzer.cpp (compiles the whole program; needs the
#          generated standard library text, so configure build-test first).
#
#   fuzz/run.sh [seconds] [parse|check]        (defaults: 60, parse)
#
# The syntax and prelude sources are compiled straight into an archive (not
# through CMake), so only the objects the target needs are linked. Findings
# (crash-*, timeout-*, oom-* files) are written to build-fuzz/. Not part of CI.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_OUT:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-60}
TARGET=${2:-parse}
CXX=${FUZZ_CXX:-clang++-14}
JOBS=${JOBS:-$(nproc)}

mkdir -p "$OUT/corpus" "$OUT/obj"
rm -f "$OUT"/obj/*.o

FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all -I"$ROOT/src")
export CXX OUT
export FLAGS_TEXT="${FLAGS[*]}"

case "$TARGET" in
  parse) SOURCES=("$ROOT/src/Torvane/Syntax" "$ROOT/src/Torvane/Prelude"); EXTRA=() ;;
  check)
    SOURCES=("$ROOT/src/Torvane")
    EXTRA=("$ROOT/build-test/generated/StandardLibraryText.cpp")
    [ -f "${EXTRA[0]}" ] || { echo "run.sh: configure build-test first (the standard library text)" >&2; exit 2; } ;;
  *) echo "run.sh: unknown target $TARGET (parse or check)" >&2; exit 2 ;;
esac

echo "Compiling the sources of the $TARGET target"
compile() {
  local src=$1
  local name
  name=$(echo "${src#*/src/}" | tr '/' '_')
  # shellcheck disable=SC2086
  "$CXX" $FLAGS_TEXT -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$OUT/obj/${name%.cpp}.o" \
    || echo "warning: $src does not compile; left out" >&2
}
export -f compile
{ find "${SOURCES[@]}" -name '*.cpp' -print0; for f in "${EXTRA[@]}"; do printf '%s\0' "$f"; done; } |
  xargs -0 -n 1 -P "$JOBS" bash -c 'compile "$0"'
rm -f "$OUT/lib${TARGET}_fuzz.a"
ar rcs "$OUT/lib${TARGET}_fuzz.a" "$OUT"/obj/*.o

FUZZER=$([ "$TARGET" = parse ] && echo ParseFuzzer || echo CheckFuzzer)
echo "Linking $OUT/${TARGET}_fuzzer"
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined "$ROOT/fuzz/$FUZZER.cpp" "$OUT/lib${TARGET}_fuzz.a" \
  -lgmpxx -lgmp -lmpfr -lfmt -lxxhash -lpthread -o "$OUT/${TARGET}_fuzzer"

echo "Fuzzing for $SECONDS_TO_RUN s"
cd "$OUT"
mkdir -p "corpus-$TARGET"
"./${TARGET}_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
  -print_final_stats=1 -dict="$ROOT/fuzz/trv.dict" "corpus-$TARGET" "$ROOT/fuzz/seeds"
