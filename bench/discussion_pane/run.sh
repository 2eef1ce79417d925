#!/usr/bin/env bash
# The discussion pane's memory per line, against a bare read-only QTextEdit given the same lines in
# the same bursts, in one run (two processes, so neither inherits the other's heap). Prints both
# sets of figures; the last line is "ratio: X", the reference's heap bytes a line over the pane's
# (above 1: the pane costs less a line than Qt's box as it comes).
#   usage: bench/discussion_pane/run.sh [lines] [line-length]   (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1: 2000 lines unless given, a run that only shows the benchmark still works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then LINES="${1:-2000}"; else LINES="${1:-40000}"; fi
LENGTH="${2:-60}"
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/discussion_pane/nox_discussion_pane_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${NOX_JOBS:-4}" --target nox_discussion_pane_bench >/dev/null

export QT_QPA_PLATFORM=offscreen
echo "== the program's discussion pane"
OURS="$("$BIN" "$LINES" "$LENGTH")"
echo "$OURS"
echo "== reference: a bare read-only QTextEdit"
REF="$("$BIN" "$LINES" "$LENGTH" --reference)"
echo "$REF"

per_line() { sed -n 's/^heap in use: .*: \(-\?[0-9]\+\) bytes a line$/\1/p' <<<"$1"; }
ours="$(per_line "$OURS")"
ref="$(per_line "$REF")"
if [ -z "$ours" ] || [ -z "$ref" ] || [ "$ours" -le 0 ]; then
  echo "the figures could not be read (pane: '$ours', reference: '$ref')" >&2
  exit 1
fi
blocks="$(sed -n 's/^blocks in the pane: //p' <<<"$OURS")"
if [ "$blocks" -lt "$LINES" ]; then
  echo "the pane holds $blocks messages of $LINES" >&2
  exit 1
fi
python3 -c "print('ratio: %.2f' % ($ref / $ours))"
