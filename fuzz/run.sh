#!/usr/bin/env bash
# Builds a libFuzzer target with clang-14 (CMake, -DTORVANE_FUZZ=ON, in its
# own build folder) and runs it for a bounded time:
#   check  parsing, scope checking and type checking of the input against
#          the standard library, as `torvane check` does (CheckFuzzer.cpp);
#   parse  the readers alone, with the print/re-read round trip
#          (ParseFuzzer.cpp);
#   compile  what checks, compiled to queries, the explicit program, a loss
#          function and Agda (CompileFuzzer.cpp).
#
#   fuzz/run.sh [seconds] [check|parse|compile]        (defaults: 600, check)
#
# Environment: JOBS parallel fuzzing processes (default 1, kept at most 2 on
# a shared machine), FUZZ_BUILD the build folder (default build-fuzz),
# FUZZ_TIMEOUT seconds one input may take before it is reported (default 10),
# FUZZ_RSS_MB the memory one process may use (default 2048).
#
# The seeds are fuzz/seeds plus every .trv file of examples/ and
# tests/golden/ of at most 4 KiB, gathered afresh on each run; the corpus the
# fuzzer grows is kept in $FUZZ_BUILD/corpus-<target>. Findings (crash-*,
# timeout-*, oom-*, leak-* files) go to $FUZZ_BUILD/findings-<target>/; a
# finding is replayed with `$FUZZ_BUILD/fuzz/<target>_fuzzer FILE`.
# Not part of `make test`.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-600}
TARGET=${2:-check}
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
JOBS=${JOBS:-1}
TIMEOUT=${FUZZ_TIMEOUT:-10}
RSS_MB=${FUZZ_RSS_MB:-2048}
MAX_LEN=4096

case "$TARGET" in
  check | parse | compile) ;;
  *) echo "run.sh: unknown target '$TARGET' (check, parse or compile)" >&2; exit 2 ;;
esac

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_FUZZ=ON -DTORVANE_TESTS=OFF
fi
cmake --build "$BUILD" -j 2 --target "${TARGET}_fuzzer"

seeds="$BUILD/seeds-$TARGET"
rm -rf "$seeds"; mkdir -p "$seeds" "$BUILD/corpus-$TARGET" "$BUILD/findings-$TARGET"
cp "$ROOT"/fuzz/seeds/*.trv "$seeds"/
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1)); cp "$f" "$seeds/$n-$(basename "$f")"
done < <(find "$ROOT/examples" "$ROOT/tests/golden" -name '*.trv' -size -$((MAX_LEN + 1))c -print0)

# Fork mode goes on past a finding (each is saved), so one bounded run
# collects all it can find.
echo "Fuzzing $TARGET for $SECONDS_TO_RUN s with $JOBS process(es)"
cd "$BUILD"
"./fuzz/${TARGET}_fuzzer" -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$SECONDS_TO_RUN" -timeout="$TIMEOUT" -rss_limit_mb="$RSS_MB" -max_len="$MAX_LEN" \
  -print_final_stats=1 -dict="$ROOT/fuzz/trv.dict" -artifact_prefix="$BUILD/findings-$TARGET/" \
  "corpus-$TARGET" "$seeds"
