#!/usr/bin/env bash
# Fetches 2,000 messages of 4 KiB from dovecot (POP3, Maildir, a passwd-file user, started here
# on 127.0.0.1 at a free port) into the folder store through the program's retrieval with delete
# on the server, and, as the reference, fetchmail fetching the same mailbox (restored) in the same
# run; checks that both took every message, prints messages per second for each and, last,
# ratio: ours over fetchmail's.
#   usage: bench/pop3/run.sh [messages]      (build dir: $NOX_BUILD_DIR, default build)
#   BENCH_SMALL=1 (or the argument "small"): a quick run of 100 messages, for the test command.
set -euo pipefail
cd "$(dirname "$0")/../.."
COUNT="${1:-2000}"
if [ "$COUNT" = small ] || { [ "${BENCH_SMALL:-0}" = 1 ] && [ -z "${1:-}" ]; }; then COUNT=100; fi
case "$COUNT" in ''|*[!0-9]*) echo "usage: $0 [messages|small]" >&2; exit 2 ;; esac
BUILD_DIR="${NOX_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bench/pop3/nox_pop3_bench"

cmake -S . -B "$BUILD_DIR" -G Ninja -DNOX_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target nox_pop3_bench >/dev/null
for tool in /usr/sbin/dovecot fetchmail; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install dovecot-pop3d fetchmail)" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/nox-pop3-bench.XXXXXX)"
chmod 755 "$WORK"
DOVECOT_PID=""
cleanup() { [ -n "$DOVECOT_PID" ] && kill "$DOVECOT_PID" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
now() { date +%s.%N; }
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# Root may not run dovecot's login and mail processes: they run as nobody, who then owns the mail.
if [ "$(id -u)" -eq 0 ]; then RUN_USER=nobody; RUN_GROUP=nogroup; else RUN_USER="$(id -un)"; RUN_GROUP="$(id -gn)"; fi
PORT="$(free_port)"
PASSWORD=bench-pw
mkdir -p "$WORK/run/state" "$WORK/mail/alice"
echo "alice:{PLAIN}$PASSWORD::::::" >"$WORK/passwd"
cat >"$WORK/dovecot.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $WORK/run
state_dir = $WORK/run/state
instance_name = nox-bench-$PORT
log_path = $WORK/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = $RUN_USER
default_internal_group = $RUN_GROUP
default_login_user = $RUN_USER
first_valid_uid = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN $WORK/passwd
}
userdb {
  driver = static
  args = uid=$RUN_USER gid=$RUN_GROUP home=$WORK/mail/%u
}
mail_location = maildir:~/Maildir
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $PORT
  }
  chroot =
}
service anvil {
  chroot =
}
CONF

# The mailbox: COUNT messages of 4 KiB, kept aside so that each client gets the same one.
/usr/bin/python3 - "$WORK/pristine" "$COUNT" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
for sub in ("new", "cur", "tmp"):
    os.makedirs(os.path.join(root, sub), exist_ok=True)
rnd = random.Random(7)
for i in range(count):
    head = ("From: Sender %d <sender%d@example.org>\r\nTo: alice@example.org\r\nSubject: Message %d\r\n"
            "Date: Sat, 19 Dec 2026 13:21:24 +0000\r\nMessage-ID: <%d@bench.example>\r\n\r\n" % (i, i, i, i))
    body = []
    size = len(head)
    while size < 4096 - 2:
        line = "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz .,") for _ in range(70))
        body.append(line)
        size += len(line) + 2
    text = (head + "\r\n".join(body) + "\r\n").encode()[:4096]
    if not text.endswith(b"\r\n"):
        text = text[:-2] + b"\r\n"
    with open(os.path.join(root, "new", "%d.%06d.bench" % (1700000000 + i, i)), "wb") as f:
        f.write(text)
PY
fresh_mailbox() {
  rm -rf "$WORK/mail/alice/Maildir"
  cp -a "$WORK/pristine" "$WORK/mail/alice/Maildir"
  [ "$(id -u)" -eq 0 ] && chown -R "$RUN_USER:$RUN_GROUP" "$WORK/mail"
  return 0
}
left() { find "$WORK/mail/alice/Maildir/new" "$WORK/mail/alice/Maildir/cur" -type f | wc -l; }

fresh_mailbox
/usr/sbin/dovecot -F -c "$WORK/dovecot.conf" &
DOVECOT_PID=$!
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT" && head -c 3 <&3 | grep -q '+OK') 2>/dev/null && break
  sleep 0.1
done

# --- NoxConference ---
mkdir -p "$WORK/nox"
NOX="$(${NOX_BENCH_WRAP:-} "$BIN" "127.0.0.1:$PORT" alice "$PASSWORD" "$WORK/nox" | grep '^RESULT')" || { echo "our retrieval failed" >&2; tail "$WORK/dovecot.log" >&2; exit 1; }
read -r _ NOX_SECONDS NOX_FILED NOX_FAILED <<<"$NOX"
[ "$NOX_FILED" -eq "$COUNT" ] && [ "$NOX_FAILED" -eq 0 ] || { echo "ours filed $NOX_FILED of $COUNT ($NOX_FAILED failures)" >&2; exit 1; }
[ "$(left)" -eq 0 ] || { echo "messages were left on the server after our retrieval" >&2; exit 1; }

# --- fetchmail, the same mailbox again ---
fresh_mailbox
mkdir -p "$WORK/fetchmail"
cat >"$WORK/fetchmail/rc" <<RC
set no bouncemail
poll 127.0.0.1 protocol POP3 port $PORT auth password
  user "alice" there with password "$PASSWORD" is "$(id -un)" here
  options fetchall nokeep no sslcertck
  bsmtp "$WORK/fetchmail/out.bsmtp"
RC
chmod 600 "$WORK/fetchmail/rc"
T0="$(now)"
FETCHMAILHOME="$WORK/fetchmail" HOME="$WORK/fetchmail" fetchmail -f "$WORK/fetchmail/rc" --nodetach --silent \
  --pidfile "$WORK/fetchmail/pid" >"$WORK/fetchmail/log" 2>&1 || { echo "fetchmail failed" >&2; cat "$WORK/fetchmail/log" >&2; exit 1; }
T1="$(now)"
FM_SECONDS="$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.3f", b - a }')"
[ "$(left)" -eq 0 ] || { echo "messages were left on the server after fetchmail" >&2; exit 1; }
FM_TAKEN="$(grep -c '^MAIL FROM:' "$WORK/fetchmail/out.bsmtp" || true)"
[ "$FM_TAKEN" -eq "$COUNT" ] || { echo "fetchmail took $FM_TAKEN of $COUNT" >&2; exit 1; }

printf '%-14s %10s %12s   (%s messages of 4 KiB)\n' client seconds "messages/s" "$COUNT"
awk -v s="$NOX_SECONDS" -v n="$COUNT" 'BEGIN { printf "%-14s %10.3f %12.1f\n", "noxconference", s, n / s }'
awk -v s="$FM_SECONDS" -v n="$COUNT" 'BEGIN { printf "%-14s %10.3f %12.1f\n", "fetchmail", s, n / s }'
awk -v a="$NOX_SECONDS" -v b="$FM_SECONDS" 'BEGIN { printf "ratio: %.2f\n", b / a }'
