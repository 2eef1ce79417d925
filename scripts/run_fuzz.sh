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
cmake --build "$BUILD_DIR" --target fuzz_frames fuzz_bitmap -j "$(nproc)"

corpus="$BUILD_DIR/fuzz/corpus_frames"
mkdir -p "$corpus"
# Seeds: a text frame, two frames in one arrival, a picture frame holding a terminator.
printf '\x1aNOXPHONE1.1:NOX_TEXT~!hi~@~@' >"$corpus/seed_text"
printf '\xffNOXPHONE1.1:NOX_SYST~!a~@~@NOXPHONE1.1:NOX_LIST~!b~!~@~@' >"$corpus/seed_two"
printf '\x14NOXPHONE1.1:NOX_UPIC\xff~!0000000044~!1~!x~!~@~@~@~@' >"$corpus/seed_picture"

# Seeds for the bitmap decoder: a 2 x 1 bitmap of 24 bits, and a 2 x 2 one of 8 bits run-length
# encoded with two palette entries.
bitmaps="$BUILD_DIR/fuzz/corpus_bitmap"
mkdir -p "$bitmaps"
printf 'BM\x3e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0\0\0\xff\0\0\0' >"$bitmaps/seed_24"
printf 'BM\x48\0\0\0\0\0\0\0\x3e\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x08\0\x01\0\0\0\x0a\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0\x02\x01\0\0\x02\0\0\x01' >"$bitmaps/seed_rle8"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

run_target() {
  local target="$1" corpus="$2" status=0
  "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz/" "$corpus" \
    >"$BUILD_DIR/fuzz/$target.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$BUILD_DIR/fuzz/$target.log" >&2
    echo "$target failed (exit $status); see $BUILD_DIR/fuzz/ for the crashing input" >&2
    exit "$status"
  fi
  grep -E '^stat::number_of_executed_units' "$BUILD_DIR/fuzz/$target.log" || true
  echo "$target: no crash in ${SECONDS_PER_TARGET}s"
}
run_target fuzz_frames "$corpus"
run_target fuzz_bitmap "$bitmaps"
