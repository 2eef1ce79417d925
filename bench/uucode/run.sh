#!/usr/bin/env bash
# Encodes and decodes one 256 MiB file with the project's uucode and with sharutils' uuencode
# and uudecode in the same run; checks that every result decodes back to the original, prints
# MB/s for each and, last, the smaller of ours over theirs for encoding and for decoding.
#   usage: bench/uucode/run.sh [MiB]      (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1: 4 MiB unless given, a run that only shows the benchmark still works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then MIB="${1:-4}"; else MIB="${1:-256}"; fi
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/uucode/nox_uucode_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target nox_uucode_bench >/dev/null
command -v uuencode >/dev/null || { echo "sharutils is not installed (apt-get install sharutils)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$WORK/data.bin"
chmod 644 "$WORK/data.bin"
mkdir -p "$WORK/ours" "$WORK/theirs"

# Encoding.
OURS_ENC="$("$BIN" encode "$WORK/data.bin" "$WORK/ours.uue" data.bin | awk '/^RESULT/ { print $2 }')"
T0="$(now)"; uuencode "$WORK/data.bin" data.bin >"$WORK/theirs.uue"; T1="$(now)"
THEIRS_ENC="$(secs "$T0" "$T1")"
cmp -s "$WORK/ours.uue" "$WORK/theirs.uue" || { echo "the two encodings differ" >&2; exit 1; }

# Decoding (each decodes the same encoding).
OURS_DEC="$("$BIN" decode "$WORK/theirs.uue" "$WORK/ours" | awk '/^RESULT/ { print $2 }')"
T0="$(now)"; uudecode -o "$WORK/theirs/data.bin" "$WORK/theirs.uue"; T1="$(now)"
THEIRS_DEC="$(secs "$T0" "$T1")"
cmp -s "$WORK/data.bin" "$WORK/ours/data.bin" || { echo "our decoding differs" >&2; exit 1; }
cmp -s "$WORK/data.bin" "$WORK/theirs/data.bin" || { echo "the tool's decoding differs" >&2; exit 1; }

MB="$(awk -v m="$MIB" 'BEGIN { printf "%.3f", m * 1048576 / 1e6 }')"
printf '%-22s %10s %10s   (%s MiB)\n' action seconds "MB/s" "$MIB"
for row in "noxconference-encode $OURS_ENC" "uuencode $THEIRS_ENC" "noxconference-decode $OURS_DEC" "uudecode $THEIRS_DEC"; do
  set -- $row
  awk -v n="$1" -v s="$2" -v mb="$MB" 'BEGIN { printf "%-22s %10.3f %10.1f\n", n, s, mb / s }'
done
awk -v oe="$OURS_ENC" -v te="$THEIRS_ENC" -v od="$OURS_DEC" -v td="$THEIRS_DEC" \
  'BEGIN { e = te / oe; d = td / od; printf "encode ratio %.2f, decode ratio %.2f\n", e, d; printf "ratio: %.2f\n", (e < d ? e : d) }'
