#!/usr/bin/env bash
# The name-server start of `./setup.sh run` on a machine without a network: in a network
# namespace whose only address is loopback, the default name server ("localhost", port 7) counts
# as this machine whether or not the resolver answers for it, so noxnamed is started there, answers
# on 127.0.0.1:7, and is stopped again. Needs root and `ip` (exit 77, a skip, without them).
#   usage: setup_name_server_offline.sh <source folder> <noxnamed>
set -euo pipefail
SRC="$1"
NAMED_BIN="$2"
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
  echo "network namespaces need root and the ip tool"
  exit 77
fi
NS="nox-offline-$$"
WORK="$(mktemp -d)"
cleanup() {
  for p in $(ip netns pids "$NS" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
  ip netns del "$NS" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
ip netns add "$NS"
ip netns exec "$NS" ip link set lo up

# A build folder without host settings: the program's defaults name the server.
mkdir -p "$WORK/build/nameserver"
ip netns exec "$NS" timeout 30 env HOME="$WORK" XDG_DATA_HOME="$WORK/data" bash -c '
  set -euo pipefail
  cd "$1"
  BUILD_DIR="$2/build"
  NAMED="$3"
  NAMED_PID=""
  . scripts/name_server.sh
  read -r address port < <(configured_name_server)
  [ "$address:$port" = "127.0.0.1:7" ] || { echo "configured name server: $address:$port, want 127.0.0.1:7"; exit 1; }
  start_name_server >"$2/start.out"
  cat "$2/start.out"
  grep -qF "The name server noxnamed runs at 127.0.0.1:7" "$2/start.out" || { echo "noxnamed was not started"; exit 1; }
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/7" || { echo "nothing answers on 127.0.0.1:7"; exit 1; }
  pid="$NAMED_PID"
  stop_name_server
  if kill -0 "$pid" 2>/dev/null; then echo "noxnamed still runs after the stop"; exit 1; fi
  echo "noxnamed started on 127.0.0.1:7 and stopped again"
' _ "$SRC" "$WORK" "$NAMED_BIN"
