#!/usr/bin/env bash
# Moves one 256 MiB file over 127.0.0.1 between the two ends of a NoxConference peer transfer,
# run as two processes (the receiving copy and the sending copy of the benchmark driver), once
# with the given piece size and once with the default piece size (2048 bytes), and, as the
# reference, between two socat processes writing to a file in the same run; checks every copy byte
# for byte and prints MiB/s for each. The last line is "ratio: X": the given piece size's
# throughput over socat's.
#   usage: bench/transfer/run.sh [MiB] [piece-size]      (build dir: $NOX_BUILD_DIR, default build)
# BENCH_SMALL=1 makes the default size 8 MiB: a quick run that only shows the benchmark works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then
  MIB="${1:-8}"
else
  MIB="${1:-256}"
fi
PIECE="${2:-32767}"
DEFAULT_PIECE=2048
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/transfer/nox_transfer_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${NOX_JOBS:-4}" --target nox_transfer_bench >/dev/null
command -v socat >/dev/null || { echo "socat is not installed (apt-get install socat)" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
now() { date +%s.%N; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$WORK/source.bin"
BYTES="$(stat -c %s "$WORK/source.bin")"

# --- NoxConference: receiving copy and sending copy; prints the seconds ---
nox_run() {
  local piece="$1" out="$WORK/nox-$1"
  mkdir -p "$out"
  local data_port ctl_port recv_pid send seconds confirmed
  data_port="$(free_port)"
  ctl_port="$(free_port)"
  QT_QPA_PLATFORM=offscreen "$BIN" receive "$data_port" "$ctl_port" "$out" >"$out/receive.out" 2>"$out/receive.err" &
  recv_pid=$!
  PIDS+=("$recv_pid")
  for _ in $(seq 1 100); do grep -q READY "$out/receive.out" 2>/dev/null && break; sleep 0.1; done
  grep -q READY "$out/receive.out" || { echo "the receiving copy did not start" >&2; cat "$out/receive.err" >&2; exit 1; }
  send="$(QT_QPA_PLATFORM=offscreen "$BIN" send "$data_port" "$ctl_port" "$WORK/source.bin" "$piece" 2>"$out/send.err" | grep '^RESULT')" \
    || { echo "the sending copy failed" >&2; cat "$out/send.err" >&2; exit 1; }
  wait "$recv_pid" || true
  read -r _ _ seconds _ confirmed <<<"$send"
  [ "$confirmed" = yes ] || { echo "transfer not confirmed" >&2; cat "$out/send.err" "$out/receive.err" >&2; exit 1; }
  cmp -s "$WORK/source.bin" "$out/received.bin" || { echo "the received file differs" >&2; exit 1; }
  rm -f "$out/received.bin"
  echo "$seconds"
}
NOX_SECONDS="$(nox_run "$PIECE")"
NOX_DEFAULT_SECONDS="$(nox_run "$DEFAULT_PIECE")"

# --- socat over TCP on 127.0.0.1 ---
SOCAT_PORT="$(free_port)"
socat -u "TCP-LISTEN:$SOCAT_PORT,bind=127.0.0.1,reuseaddr" "OPEN:$WORK/socat.bin,creat,trunc" &
LISTEN_PID=$!
PIDS+=("$LISTEN_PID")
for _ in $(seq 1 100); do ss -ltn 2>/dev/null | grep -q "127.0.0.1:$SOCAT_PORT " && break; sleep 0.05; done
T0="$(now)"
socat -u "OPEN:$WORK/source.bin" "TCP:127.0.0.1:$SOCAT_PORT"
wait "$LISTEN_PID"
T1="$(now)"
SOCAT_SECONDS="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
cmp -s "$WORK/source.bin" "$WORK/socat.bin" || { echo "the socat copy differs" >&2; exit 1; }

printf '%-24s %10s %10s   (%s bytes)\n' transfer seconds "MiB/s" "$BYTES"
awk -v s="$NOX_SECONDS" -v m="$MIB" -v p="$PIECE" 'BEGIN { printf "%-24s %10.3f %10.1f\n", "noxconference piece " p, s, m / s }'
awk -v s="$NOX_DEFAULT_SECONDS" -v m="$MIB" -v p="$DEFAULT_PIECE" 'BEGIN { printf "%-24s %10.3f %10.1f\n", "noxconference piece " p, s, m / s }'
awk -v s="$SOCAT_SECONDS" -v m="$MIB" 'BEGIN { printf "%-24s %10.3f %10.1f\n", "socat to a file", s, m / s }'
awk -v a="$NOX_DEFAULT_SECONDS" -v b="$SOCAT_SECONDS" 'BEGIN { if (a > 0) printf "default piece size / socat: %.2f\n", b / a }'
awk -v a="$NOX_SECONDS" -v b="$SOCAT_SECONDS" 'BEGIN { if (a > 0) printf "ratio: %.2f\n", b / a }'
