#!/usr/bin/env bash
# The whole program under load, against ngircd under the same load, in one run. The program runs
# with its main window open (offscreen), its host on its own thread and its owner logged on and
# shown every line; 31 chat clients keep 16 lines each in flight through it. ngircd (flood
# penalties off) gets 32 IRC clients in one channel with the same load. Prints deliveries per
# second, p50 and p99 latency and the lines lost for each, the lines the owner's pane shows, the
# program's resident memory after the run (the default load relays over 100,000 lines) and once
# 31 clients have stopped reading; the last line is "ratio: X", the program's deliveries per
# second over ngircd's. Everything runs on 127.0.0.1 on free high ports.
#   usage: bench/host_relay/run.sh [lines-per-client] [in-flight]   (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1: 100 lines a client and 100 stalled lines unless given, a run that only shows the
#   benchmark still works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then LINES="${1:-100}"; STALL_LINES=100; else LINES="${1:-3300}"; STALL_LINES=3000; fi
INFLIGHT="${2:-16}"
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/host_relay/nox_host_relay_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${NOX_JOBS:-4}" --target nox_host_relay_bench >/dev/null

command -v ngircd >/dev/null || { echo "ngircd is not installed (apt-get install ngircd)" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
wait_port() { for _ in $(seq 1 100); do (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

start_program() {
  local port="$1" out="$2"
  QT_QPA_PLATFORM=offscreen "$BIN" serve "$port" >"$out.out" 2>"$out.err" &
  PIDS+=($!)
  SERVE_PID=$!
  for _ in $(seq 1 200); do grep -q READY "$out.out" 2>/dev/null && break; sleep 0.1; done
  grep -q READY "$out.out" || { echo "the program did not start" >&2; cat "$out.err" >&2; exit 1; }
}

# --- NoxConference, the whole program ---
NOX_PORT="$(free_port)"
start_program "$NOX_PORT" "$WORK/serve"
RSS_START="$(rss_kb "$SERVE_PID")"
NOX="$(QT_QPA_PLATFORM=offscreen "$BIN" drive nox "$NOX_PORT" "$LINES" "$INFLIGHT" | grep '^RESULT')" || true
sleep 2
SHOWN="$(grep '^SHOWN' "$WORK/serve.out" | tail -1 | awk '{ print $2 }')"
RSS_AFTER="$(rss_kb "$SERVE_PID")"
kill "$SERVE_PID" 2>/dev/null || true

# --- the program's host when 31 clients stop reading ---
STALL_PORT="$(free_port)"
start_program "$STALL_PORT" "$WORK/stall"
STALL_START="$(rss_kb "$SERVE_PID")"
QT_QPA_PLATFORM=offscreen "$BIN" stall "$STALL_PORT" "$STALL_LINES" >/dev/null || true
sleep 2
STALL_AFTER="$(rss_kb "$SERVE_PID")"
STALL_STATE="$(grep '^SHOWN' "$WORK/stall.out" | tail -1)"
kill "$SERVE_PID" 2>/dev/null || true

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
IRC="$(QT_QPA_PLATFORM=offscreen "$BIN" drive irc "$IRC_PORT" "$LINES" "$INFLIGHT" | grep '^RESULT')" || true

read -r _ _ NOX_RATE NOX_P50 NOX_P99 NOX_N NOX_LOST <<<"${NOX:-RESULT nox 0 0 0 0 -1}"
read -r _ _ IRC_RATE IRC_P50 IRC_P99 IRC_N IRC_LOST <<<"${IRC:-RESULT irc 0 0 0 0 -1}"
echo "load: 31 clients x $LINES lines, $INFLIGHT in flight each"
printf '%-14s %14s %10s %10s %12s %8s\n' server "deliveries/s" "p50 us" "p99 us" deliveries lost
printf '%-14s %14s %10s %10s %12s %8s\n' noxconference "$NOX_RATE" "$NOX_P50" "$NOX_P99" "$NOX_N" "$NOX_LOST"
printf '%-14s %14s %10s %10s %12s %8s\n' ngircd "$IRC_RATE" "$IRC_P50" "$IRC_P99" "$IRC_N" "$IRC_LOST"
echo "lines shown in the owner's pane: ${SHOWN:-0} of $((31 * LINES))"
echo "program resident memory: ${RSS_START} kB at the start, ${RSS_AFTER:-?} kB after $((31 * LINES)) relayed lines"
read -r _ _ _ _ _ STALL_USERS _ STALL_UNSENT <<<"${STALL_STATE:-x 0 x 0 x 0 x 0}"
echo "31 clients stop reading ($STALL_LINES lines of 1 KB each): resident memory ${STALL_START} kB before, ${STALL_AFTER:-?} kB after;"
echo "  then ${STALL_USERS} users logged on, ${STALL_UNSENT} bytes unsent at the host (cap 4 MiB a connection)"
# A relay that did not run to its end, or lost lines, is no measurement: the run fails.
[ -n "${NOX:-}" ] && [ "$NOX_LOST" = 0 ] || { echo "the program's relay did not deliver every line" >&2; exit 1; }
[ -n "${IRC:-}" ] && [ "$IRC_LOST" = 0 ] || { echo "ngircd did not deliver every line" >&2; exit 1; }
awk -v a="$NOX_RATE" -v b="$IRC_RATE" 'BEGIN { if (b > 0) printf "ratio: %.3f\n", a / b; else print "ratio: 0" }'
