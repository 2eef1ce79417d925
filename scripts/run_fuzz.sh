#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time. Exits non-zero when a target finds a crash or a sanitizer reports an error.
#   FUZZ_SECONDS       time for the frame target (default 60)
#   FUZZ_HTML_SECONDS  time for the page-layout target (default 20)
#   FUZZ_BITMAP_SECONDS time for the bitmap-decoder target (default 20)
#   FUZZ_RELAYS_SECONDS time for the host-relays target (default 30)
#   NOX_FUZZ_DIR       build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${FUZZ_SECONDS:-60}"
HTML_SECONDS="${FUZZ_HTML_SECONDS:-20}"
BITMAP_SECONDS="${FUZZ_BITMAP_SECONDS:-20}"
RELAYS_SECONDS="${FUZZ_RELAYS_SECONDS:-30}"
BUILD_DIR="${NOX_FUZZ_DIR:-build-fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOX_FUZZ=ON -DNOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_frames fuzz_html fuzz_bitmap fuzz_relays -j "${NOX_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

# run_target NAME SECONDS MAX_LEN: runs one target on its corpus; fails the script on a finding.
run_target() {
  local name="$1" seconds="$2" max_len="$3" status=0
  "$BUILD_DIR/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz/" "$BUILD_DIR/fuzz/corpus_${name#fuzz_}" \
    >"$BUILD_DIR/fuzz/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$BUILD_DIR/fuzz/$name.log" >&2
    echo "$name failed (exit $status); see $BUILD_DIR/fuzz/ for the crashing input" >&2
    exit "$status"
  fi
  grep -E '^stat::number_of_executed_units' "$BUILD_DIR/fuzz/$name.log" || true
  echo "$name: no crash in ${seconds}s"
}

corpus="$BUILD_DIR/fuzz/corpus_frames"
mkdir -p "$corpus"
# Seeds: a text frame, two frames in one arrival, a picture frame holding a terminator.
printf '\x1aNOXPHONE1.1:NOX_TEXT~!hi~@~@' >"$corpus/seed_text"
printf '\xffNOXPHONE1.1:NOX_SYST~!a~@~@NOXPHONE1.1:NOX_LIST~!b~!~@~@' >"$corpus/seed_two"
printf '\x14NOXPHONE1.1:NOX_UPIC\xff~!0000000044~!1~!x~!~@~@~@~@' >"$corpus/seed_picture"
run_target fuzz_frames "$SECONDS_PER_TARGET" 65536

corpus="$BUILD_DIR/fuzz/corpus_html"
mkdir -p "$corpus"
# Seeds: a page with the tags the layout knows, entities and a long word; nested lists.
printf '<html><head><title>T</title></head><body><h1>Head</h1><p>a &amp; b &#65; &copy; <b>bold</b> <i>it</i><center>c</center><font size=+2>big</font><hr width=50 size=3><a href="x.html">link text that wraps</a> xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx<br></body></html>' >"$corpus/seed_page"
printf '<ul><li>a<ul><li>b<ol><li>c</ol></ul></ul><dl><dt>t<dd>d</dl><blockquote>q</blockquote><table><td>x</td></table><a name=top>n</a>' >"$corpus/seed_lists"
run_target fuzz_html "$HTML_SECONDS" 65536

corpus="$BUILD_DIR/fuzz/corpus_bitmap"
mkdir -p "$corpus"
# Seeds: a 2 x 1 bitmap of 24 bits, and a 2 x 2 one of 8 bits run-length encoded with two palette
# entries.
printf 'BM\x3e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0\0\0\xff\0\0\0' >"$corpus/seed_24"
printf 'BM\x48\0\0\0\0\0\0\0\x3e\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x08\0\x01\0\0\0\x0a\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0\x02\x01\0\0\x02\0\0\x01' >"$corpus/seed_rle8"
run_target fuzz_bitmap "$BITMAP_SECONDS" 65536

corpus="$BUILD_DIR/fuzz/corpus_relays"
mkdir -p "$corpus"
# Seeds (sender byte, length byte, arrival): an offer and its answer, a room with an entry, a
# picture, a surf request.
printf '\x00\xffNOXPHONE1.1:NOX_QFIL~!bob~!ann~!a.txt~!5~!~@~@' >"$corpus/seed_offer"
printf '\x01\xffNOXPHONE1.1:NOX_OFIL~!ann~!OK~!~@~@NOXPHONE1.1:NOX_EFIL~!ann~!5~!~@~@' >"$corpus/seed_answer"
printf '\x00\xffNOXPHONE1.1:NOX_PRIV~!bob~!cy~!~@~@NOXPHONE1.1:NOX_PNTR~!100~!~@~@' >"$corpus/seed_room"
printf '\x02\xffNOXPHONE1.1:NOX_SPIC~!0000000050~!2~!bob~!ann~!BM~@~@' >"$corpus/seed_picture"
printf '\x03\xffNOXPHONE1.1:NOX_SURF~!http://a.invalid/~!bob~!bob~!~@~@' >"$corpus/seed_surf"
run_target fuzz_relays "$RELAYS_SECONDS" 65536
