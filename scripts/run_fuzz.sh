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
cmake --build "$BUILD_DIR" --target fuzz_frames fuzz_relays -j "${NOX_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

# run_target NAME: runs one target on its corpus folder for the time allowed.
run_target() {
  local name="$1" corpus="$BUILD_DIR/fuzz/corpus_${1#fuzz_}" status=0
  "$BUILD_DIR/fuzz/$name" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz/" "$corpus" \
    >"$BUILD_DIR/fuzz/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$BUILD_DIR/fuzz/$name.log" >&2
    echo "$name failed (exit $status); see $BUILD_DIR/fuzz/ for the crashing input" >&2
    exit "$status"
  fi
  grep -E '^stat::number_of_executed_units' "$BUILD_DIR/fuzz/$name.log" || true
  echo "$name: no crash in ${SECONDS_PER_TARGET}s"
}

corpus="$BUILD_DIR/fuzz/corpus_frames"
mkdir -p "$corpus"
# Seeds: a text frame, two frames in one arrival, a picture frame holding a terminator.
printf '\x1aNOXPHONE1.1:NOX_TEXT~!hi~@~@' >"$corpus/seed_text"
printf '\xffNOXPHONE1.1:NOX_SYST~!a~@~@NOXPHONE1.1:NOX_LIST~!b~!~@~@' >"$corpus/seed_two"
printf '\x14NOXPHONE1.1:NOX_UPIC\xff~!0000000044~!1~!x~!~@~@~@~@' >"$corpus/seed_picture"
run_target fuzz_frames

corpus="$BUILD_DIR/fuzz/corpus_relays"
mkdir -p "$corpus"
# Seeds (sender byte, length byte, arrival): an offer and its answer, a room with an entry, a
# picture, a surf request.
printf '\x00\xffNOXPHONE1.1:NOX_QFIL~!bob~!ann~!a.txt~!5~!~@~@' >"$corpus/seed_offer"
printf '\x01\xffNOXPHONE1.1:NOX_OFIL~!ann~!OK~!~@~@NOXPHONE1.1:NOX_EFIL~!ann~!5~!~@~@' >"$corpus/seed_answer"
printf '\x00\xffNOXPHONE1.1:NOX_PRIV~!bob~!cy~!~@~@NOXPHONE1.1:NOX_PNTR~!100~!~@~@' >"$corpus/seed_room"
printf '\x02\xffNOXPHONE1.1:NOX_SPIC~!0000000050~!2~!bob~!ann~!BM~@~@' >"$corpus/seed_picture"
printf '\x03\xffNOXPHONE1.1:NOX_SURF~!http://a.invalid/~!bob~!bob~!~@~@' >"$corpus/seed_surf"
run_target fuzz_relays
