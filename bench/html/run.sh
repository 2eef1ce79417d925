#!/usr/bin/env bash
# Lays out a 2 MiB page (headings, lists, links, entities, long paragraphs) with the browser's
# renderer, and, as the reference, formats the same page with `w3m -dump` in the same run.
# Prints the median time of each and, last, the ratio (w3m's time over ours: above 1 is faster).
#   usage: bench/html/run.sh [MiB] [runs]      (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1: 1 MiB and one run unless given, a run that only shows the benchmark still works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then MIB="${1:-1}"; RUNS="${2:-1}"; else MIB="${1:-2}"; RUNS="${2:-5}"; fi
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/html/nox_html_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target nox_html_bench -j "${NOX_JOBS:-4}" >/dev/null
command -v w3m >/dev/null || { echo "w3m is not installed (apt-get install w3m)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
PAGE="$WORK/page.html"

python3 - "$PAGE" "$MIB" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
limit = mib * 1024 * 1024
rnd = random.Random(7)
words = ("chat host room user note file page link list item word text fish chips "
         "network server client address profile transfer picture sketch").split()
def sentence(n):
    return " ".join(rnd.choice(words) for _ in range(n))
out = ["<html><head><title>Benchmark page</title></head><body>\n"]
size = len(out[0])
section = 0
while size < limit:
    section += 1
    part = [f"<h{1 + section % 6}>Section {section} &amp; more</h{1 + section % 6}>\n",
            "<p>" + sentence(120) + " &lt;tag&gt; &quot;quoted&quot; &copy; &#65;&#66;.\n",
            "<ul>\n" + "".join(f"<li>{sentence(8)} <a href=\"page{section}_{i}.html\">link {i}</a>\n" for i in range(6)),
            "<ul><li>nested " + sentence(5) + "</ul></ul>\n",
            "<p><b>" + sentence(30) + "</b> <i>" + sentence(30) + "</i> " + sentence(200) + "\n",
            "<hr width=50>\n"]
    chunk = "".join(part)
    out.append(chunk)
    size += len(chunk)
out.append("</body></html>\n")
open(path, "w", encoding="latin-1").write("".join(out))
PY
BYTES="$(stat -c %s "$PAGE")"

NOX="$(QT_QPA_PLATFORM=offscreen "$BIN" "$PAGE" "$RUNS" | grep '^RESULT')"
read -r _ NOX_SECONDS NOX_OPS NOX_ANCHORS NOX_TRUNC <<<"$NOX"

W3M_TIMES=()
for _ in $(seq 1 "$RUNS"); do
  T0="$(date +%s.%N)"
  w3m -dump -T text/html -cols 120 "$PAGE" >"$WORK/w3m.txt"
  T1="$(date +%s.%N)"
  W3M_TIMES+=("$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.6f", b - a }')")
done
W3M_SECONDS="$(printf '%s\n' "${W3M_TIMES[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
[ -s "$WORK/w3m.txt" ] || { echo "w3m produced nothing" >&2; exit 1; }

printf 'page: %s bytes; median of %s runs each\n' "$BYTES" "$RUNS"
printf '%-22s %10.4f s   (%s %s %s)\n' "noxconference layout" "$NOX_SECONDS" "$NOX_OPS" "$NOX_ANCHORS" "$NOX_TRUNC"
printf '%-22s %10.4f s\n' "w3m -dump" "$W3M_SECONDS"
awk -v a="$NOX_SECONDS" -v b="$W3M_SECONDS" 'BEGIN { if (a > 0) printf "ratio: %.2f\n", b / a }'
