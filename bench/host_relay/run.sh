#!/usr/bin/env bash
# Relays chat lines between 32 clients through one NoxConference host and, as the reference,
# through ngircd with 32 clients in one channel; prints lines relayed per second, p50/p99 latency
# and the ratio. Everything runs on 127.0.0.1 on free high ports.
#   usage: bench/host_relay/run.sh [lines-per-client]     (build dir: $NOX_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
LINES="${1:-200}"
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/host_relay/nox_host_relay_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${NOX_JOBS:-4}" --target nox_host_relay_bench >/dev/null

command -v ngircd >/dev/null || { echo "ngircd is not installed (apt-get install ngircd)" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
wait_port() { for _ in $(seq 1 100); do (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

# --- NoxConference host ---
NOX_PORT="$(free_port)"
QT_QPA_PLATFORM=offscreen "$BIN" serve "$NOX_PORT" >"$WORK/serve.out" 2>"$WORK/serve.err" &
PIDS+=($!)
for _ in $(seq 1 100); do grep -q READY "$WORK/serve.out" 2>/dev/null && break; sleep 0.1; done
grep -q READY "$WORK/serve.out" || { echo "the chat host did not start" >&2; cat "$WORK/serve.err" >&2; exit 1; }
NOX="$("$BIN" drive nox "$NOX_PORT" "$LINES" | grep '^RESULT')"

# --- ngircd reference ---
IRC_PORT="$(free_port)"
cat >"$WORK/ngircd.conf" <<CONF
[Global]
  Name = bench.noxconference.invalid
  Info = relay benchmark
  Listen = 127.0.0.1
  Ports = $IRC_PORT
  PidFile = $WORK/ngircd.pid
  MotdPhrase = bench
[Limits]
  MaxConnections = 0
  MaxConnectionsIP = 0
  MaxJoins = 0
  MaxPenaltyTime = 0
  PingTimeout = 120
  PongTimeout = 60
[Options]
  DNS = no
  Ident = no
  PAM = no
CONF
ngircd -n -f "$WORK/ngircd.conf" >"$WORK/ngircd.out" 2>&1 &
PIDS+=($!)
wait_port "$IRC_PORT" || { echo "ngircd did not start" >&2; cat "$WORK/ngircd.out" >&2; exit 1; }
IRC="$("$BIN" drive irc "$IRC_PORT" "$LINES" | grep '^RESULT')"

read -r _ _ NOX_RATE NOX_P50 NOX_P99 NOX_N <<<"$NOX"
read -r _ _ IRC_RATE IRC_P50 IRC_P99 IRC_N <<<"$IRC"
printf '%-12s %14s %10s %10s %12s\n' server "lines/s" "p50 us" "p99 us" deliveries
printf '%-12s %14s %10s %10s %12s\n' noxconference "$NOX_RATE" "$NOX_P50" "$NOX_P99" "$NOX_N"
printf '%-12s %14s %10s %10s %12s\n' ngircd "$IRC_RATE" "$IRC_P50" "$IRC_P99" "$IRC_N"
awk -v a="$NOX_RATE" -v b="$IRC_RATE" 'BEGIN { if (b > 0) printf "ratio (noxconference / ngircd, lines relayed per second): %.2f\n", a / b }'
