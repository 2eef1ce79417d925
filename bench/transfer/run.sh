#!/usr/bin/env bash
# Moves one 256 MiB file over 127.0.0.1 between the two ends of a NoxConference peer transfer,
# run as two processes (the receiving copy and the sending copy of the benchmark driver), and, as
# the reference, between two socat processes in the same run; checks both copies byte for byte
# and prints MiB/s for each and the ratio.
#   usage: bench/transfer/run.sh [MiB] [piece-size]      (build dir: $NOX_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
MIB="${1:-256}"
PIECE="${2:-2048}"
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/transfer/nox_transfer_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target nox_transfer_bench >/dev/null
command -v socat >/dev/null || { echo "socat is not installed (apt-get install socat)" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
now() { date +%s.%N; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$WORK/source.bin"
BYTES="$(stat -c %s "$WORK/source.bin")"

# --- NoxConference: receiving copy and sending copy ---
mkdir -p "$WORK/nox"
DATA_PORT="$(free_port)"
CTL_PORT="$(free_port)"
QT_QPA_PLATFORM=offscreen "$BIN" receive "$DATA_PORT" "$CTL_PORT" "$WORK/nox" >"$WORK/receive.out" 2>"$WORK/receive.err" &
RECV_PID=$!
PIDS+=("$RECV_PID")
for _ in $(seq 1 100); do grep -q READY "$WORK/receive.out" 2>/dev/null && break; sleep 0.1; done
grep -q READY "$WORK/receive.out" || { echo "the receiving copy did not start" >&2; cat "$WORK/receive.err" >&2; exit 1; }
SEND="$(QT_QPA_PLATFORM=offscreen "$BIN" send "$DATA_PORT" "$CTL_PORT" "$WORK/source.bin" "$PIECE" 2>"$WORK/send.err" | grep '^RESULT')" \
  || { echo "the sending copy failed" >&2; cat "$WORK/send.err" >&2; exit 1; }
wait "$RECV_PID" || true
read -r _ _ NOX_SECONDS _ CONFIRMED <<<"$SEND"
[ "$CONFIRMED" = yes ] || { echo "transfer not confirmed" >&2; cat "$WORK/send.err" "$WORK/receive.err" >&2; exit 1; }
cmp -s "$WORK/source.bin" "$WORK/nox/received.bin" || { echo "the received file differs" >&2; exit 1; }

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

printf '%-14s %10s %10s   (%s bytes, sender piece size %s)\n' transfer seconds "MiB/s" "$BYTES" "$PIECE"
awk -v s="$NOX_SECONDS" -v m="$MIB" 'BEGIN { printf "%-14s %10.3f %10.1f\n", "noxconference", s, m / s }'
awk -v s="$SOCAT_SECONDS" -v m="$MIB" 'BEGIN { printf "%-14s %10.3f %10.1f\n", "socat", s, m / s }'
awk -v a="$NOX_SECONDS" -v b="$SOCAT_SECONDS" 'BEGIN { if (a > 0) printf "ratio (noxconference / socat, throughput): %.2f\n", b / a }'
