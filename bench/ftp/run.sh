#!/usr/bin/env bash
# Downloads one 512 MiB file from a vsftpd started here (127.0.0.1, a free port, its own config in
# a temporary folder) twice: through NoxConference's download path (the FTP control, into a part
# file renamed when the server confirms it) and with lftp's get as the reference; checks both
# copies byte for byte and prints MB/s for each and, last, the ratio (ours over lftp's).
#   usage: bench/ftp/run.sh [MiB]      (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1: 4 MiB unless given, a run that only shows the benchmark still works.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${BENCH_SMALL:-0}" = 1 ]; then MIB="${1:-4}"; else MIB="${1:-512}"; fi
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/ftp/nox_ftp_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target nox_ftp_bench -j "${NOX_JOBS:-4}" >/dev/null
[ -x /usr/sbin/vsftpd ] || { echo "vsftpd is not installed (apt-get install vsftpd)" >&2; exit 1; }
command -v lftp >/dev/null || { echo "lftp is not installed (apt-get install lftp)" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
now() { date +%s.%N; }

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    pkill -KILL -P "$SERVER_PID" 2>/dev/null || true
    kill -KILL "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root/pub" "$WORK/empty" "$WORK/out"
chmod 755 "$WORK/root"
head -c "$((MIB * 1024 * 1024))" /dev/urandom >"$WORK/root/pub/big.bin"
BYTES="$(stat -c %s "$WORK/root/pub/big.bin")"
cat "$WORK/root/pub/big.bin" >/dev/null   # both runs read it from the page cache

PORT="$(free_port)"
cat >"$WORK/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$PORT
background=NO
run_as_launching_user=YES
anonymous_enable=YES
no_anon_password=YES
anon_root=$WORK/root
local_enable=NO
write_enable=NO
pasv_enable=YES
port_enable=NO
secure_chroot_dir=$WORK/empty
xferlog_enable=NO
seccomp_sandbox=NO
idle_session_timeout=600
data_connection_timeout=600
CONF
/usr/sbin/vsftpd "$WORK/vsftpd.conf" >"$WORK/vsftpd.log" 2>&1 &
SERVER_PID=$!
disown "$SERVER_PID"
for _ in $(seq 1 100); do ss -ltn 2>/dev/null | grep -q "127.0.0.1:$PORT " && break; sleep 0.05; done
ss -ltn 2>/dev/null | grep -q "127.0.0.1:$PORT " || { echo "vsftpd did not start" >&2; cat "$WORK/vsftpd.log" >&2; exit 1; }

# Both are timed the same way: the whole client process, from its start (logon included) to its end.
# --- NoxConference ---
T0="$(now)"
NOX="$("$BIN" "127.0.0.1:$PORT" "$WORK/root/pub" big.bin "$WORK/out/nox.bin" | grep '^RESULT')" \
  || { echo "the NoxConference download failed" >&2; exit 1; }
T1="$(now)"
NOX_SECONDS="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
read -r _ NOX_DOWNLOAD_SECONDS NOX_BYTES <<<"$NOX"
[ "$NOX_BYTES" = "$BYTES" ] || { echo "NoxConference got $NOX_BYTES of $BYTES bytes" >&2; exit 1; }
cmp -s "$WORK/root/pub/big.bin" "$WORK/out/nox.bin" || { echo "the NoxConference copy differs" >&2; exit 1; }
rm -f "$WORK/out/nox.bin"

# --- lftp get ---
T0="$(now)"
lftp -u anonymous,bench@example.org -e "set ftp:passive-mode on; set net:max-retries 1; set xfer:clobber on; get $WORK/root/pub/big.bin -o $WORK/out/lftp.bin; quit" "ftp://127.0.0.1:$PORT" >/dev/null
T1="$(now)"
LFTP_SECONDS="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
cmp -s "$WORK/root/pub/big.bin" "$WORK/out/lftp.bin" || { echo "the lftp copy differs" >&2; exit 1; }

MB="$(awk -v b="$BYTES" 'BEGIN { printf "%.3f", b / 1000000 }')"
printf '%-14s %10s %10s   (%s bytes)\n' download seconds "MB/s" "$BYTES"
awk -v s="$NOX_SECONDS" -v m="$MB" -v d="$NOX_DOWNLOAD_SECONDS" \
  'BEGIN { printf "%-14s %10.3f %10.1f   (the download alone: %.3f s)\n", "noxconference", s, m / s, d }'
awk -v s="$LFTP_SECONDS" -v m="$MB" 'BEGIN { printf "%-14s %10.3f %10.1f\n", "lftp", s, m / s }'
awk -v a="$NOX_SECONDS" -v b="$LFTP_SECONDS" 'BEGIN { if (a > 0) printf "ratio: %.2f\n", b / a }'
