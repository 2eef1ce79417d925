#!/usr/bin/env bash
# Runs one benchmark once at its small size, as the test suite does: BENCH_SMALL=1 bench/NAME/run.sh.
# It passes when the benchmark runs to its end (its own checks included: every copy compared, nothing
# lost) and prints, last, its "ratio: X". The ratio is not judged: at the small size it measures
# nothing. The full sizes are for measuring, by hand, one benchmark at a time.
#   usage: bench/run_small.sh NAME      (build dir: $NOX_BUILD_DIR, default build)
set -uo pipefail
NAME="${1:?usage: bench/run_small.sh NAME}"
RUN="$(cd "$(dirname "$0")" && pwd)/$NAME/run.sh"
[ -x "$RUN" ] || { echo "no benchmark $NAME ($RUN)" >&2; exit 1; }

OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
BENCH_SMALL=1 "$RUN" | tee "$OUT"
STATUS="${PIPESTATUS[0]}"
if [ "$STATUS" -ne 0 ]; then
  echo "bench $NAME: the small run failed (exit $STATUS)" >&2
  exit 1
fi
LAST="$(tail -n 1 "$OUT")"
if ! [[ "$LAST" =~ ^ratio:\ [0-9]+(\.[0-9]+)?$ ]]; then
  echo "bench $NAME: the last line is not its ratio: '$LAST'" >&2
  exit 1
fi
