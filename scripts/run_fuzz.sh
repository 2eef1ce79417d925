#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time. Exits non-zero when a target finds a crash or a sanitizer reports an error.
#   FUZZ_SECONDS   time per target (default 60)
#   NOX_FUZZ_DIR   build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${FUZZ_SECONDS:-60}"
BUILD_DIR="${NOX_FUZZ_DIR:-build-fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOX_FUZZ=ON -DNOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_frames -j "$(nproc)"

corpus="$BUILD_DIR/fuzz/corpus_frames"
mkdir -p "$corpus"
# Seeds: a text frame, two frames in one arrival, a picture frame holding a terminator.
printf '\x1aNOXPHONE1.1:NOX_TEXT~!hi~@~@' >"$corpus/seed_text"
printf '\xffNOXPHONE1.1:NOX_SYST~!a~@~@NOXPHONE1.1:NOX_LIST~!b~!~@~@' >"$corpus/seed_two"
printf '\x14NOXPHONE1.1:NOX_UPIC\xff~!0000000044~!1~!x~!~@~@~@~@' >"$corpus/seed_picture"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

status=0
"$BUILD_DIR/fuzz/fuzz_frames" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz/" "$corpus" \
  >"$BUILD_DIR/fuzz/fuzz_frames.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$BUILD_DIR/fuzz/fuzz_frames.log" >&2
  echo "fuzz_frames failed (exit $status); see $BUILD_DIR/fuzz/ for the crashing input" >&2
  exit "$status"
fi
grep -E '^stat::number_of_executed_units' "$BUILD_DIR/fuzz/fuzz_frames.log" || true
echo "fuzz_frames: no crash in ${SECONDS_PER_TARGET}s"
