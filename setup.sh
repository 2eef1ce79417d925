#!/usr/bin/env bash
# Sets up NoxConference on Debian: installs the packages it needs when they are missing, builds it,
# and then starts the program (./setup.sh run) or runs every test (./setup.sh test).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qtkeychain-qt6-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation fonts-dejavu-core
  python3 unrtf xvfb xauth socat
  clang libclang-rt-14-dev
  ngircd iproute2
  libqt6sql6-sqlite libsodium-dev libcap2-bin  # noxnamed: Qt's SQLite driver (Qt SQL itself comes with qt6-base-dev), password hashing, setcap for port 7
  nginx-light w3m # the browser's tests fetch from nginx; its benchmark compares with w3m
  dovecot-core dovecot-pop3d python3-aiosmtpd sharutils fetchmail # mail: POP3 server, SMTP sink, uuencode reference, POP benchmark peer
  vsftpd python3-pyftpdlib lftp   # FTP servers the FTP tests start; lftp is the benchmark's reference
  imagemagick netpbm  # the sketch tests make bitmaps with convert and ppmtobmp and read ours back with identify and bmptopnm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

BUILD_DIR="${NOX_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${NOX_CMAKE_ARGS:-} >/dev/null
if [ "${1:-run}" = run ]; then
  # Only what runs: the program and the name server.
  cmake --build "$BUILD_DIR" -j "${NOX_JOBS:-$(nproc)}" --target noxconference noxnamed
else
  cmake --build "$BUILD_DIR" -j "${NOX_JOBS:-$(nproc)}"
fi

NAMED="$BUILD_DIR/nameserver/noxnamed"
NAMED_PID=""

# Whether a name is one of this machine's loopback names, which are this machine whether or not
# the resolver answers for them (on a machine without a network it may not).
is_loopback_name() {
  local n="${1,,}"
  n="${n%.}"
  case "$n" in
    localhost | localhost.localdomain | *.localhost | localhost4 | localhost4.localdomain4) return 0 ;;
  esac
  return 1
}

# The first IPv4 address of a name or dotted address, as the program would find it; "" when none.
# An IPv4-only question ("ahostsv4") gets no answer at all where the only IPv4 address is loopback,
# so the general question ("ahosts") is asked too and its first IPv4 answer taken.
resolve_ipv4() {
  local a
  a="$(getent ahostsv4 "$1" 2>/dev/null | awk 'NR == 1 { print $1 }' || true)"
  [ -z "$a" ] && a="$(getent ahosts "$1" 2>/dev/null | awk '$1 ~ /^[0-9]+[.][0-9]+[.][0-9]+[.][0-9]+$/ { print $1; exit }' || true)"
  if [ -z "$a" ] && is_loopback_name "$1"; then
    a=127.0.0.1
  fi
  echo "$a"
}

# The name server the program is set up for: the host settings in its data folder (the program's
# folder) or, before the first start, the defaults (this machine, port 7). Prints "address port".
configured_name_server() {
  local cfg="$BUILD_DIR/app/nxcfiles/noxserve.cfg" host="localhost" ip="" port=7
  if [ -r "$cfg" ]; then
    local lines=() i n
    mapfile -t lines < <(tr -d '\r' < "$cfg")
    for ((i = 0; i < ${#lines[@]}; i++)); do
      if [ "${lines[$i]}" = "~!~!" ]; then
        n="$(echo "${lines[$((i + 3))]:-}" | grep -oE '^ *[0-9]+' | tr -d ' ' || true)"
        [ -n "$n" ] && [ "$n" -ge 1 ] && [ "$n" -le 65535 ] && port="$n"
        local h; h="$(echo "${lines[$((i + 6))]:-}" | xargs)"
        [ "${#h}" -ge 6 ] && host="$h"
        ip="$(echo "${lines[$((i + 7))]:-}" | xargs)"
        break
      fi
    done
  fi
  # The program tries the address first, then the name.
  local address=""
  [ -n "$ip" ] && address="$(resolve_ipv4 "$ip")"
  [ -z "$address" ] && address="$(resolve_ipv4 "$host")"
  echo "${address:-$host} $port"
}

# Starts noxnamed in the background when nothing answers at the configured name server and that
# server is this machine; it is stopped again when the program ends.
start_name_server() {
  local address port
  read -r address port < <(configured_name_server)
  if timeout 1 bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null; then
    echo "A name server answers at $address:$port."
    return
  fi
  case "$address" in
    127.*) ;;
    *)
      if ! ip -o -4 addr show 2>/dev/null | grep -qF " $address/"; then
        echo "The name server $address:$port is not this machine and does not answer; the chat needs it (Advanced > Host Setup...)."
        return
      fi
      ;;
  esac
  if [ "$port" -lt "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" ] && [ "$(id -u)" -ne 0 ] \
      && ! getcap "$NAMED" 2>/dev/null | grep -q cap_net_bind_service; then
    echo "noxnamed needs the capability cap_net_bind_service to listen on port $port; setting it with sudo."
    if ! command -v sudo >/dev/null || ! sudo setcap cap_net_bind_service=+ep "$NAMED"; then
      echo "Could not let noxnamed listen on port $port (run: sudo setcap cap_net_bind_service=+ep $NAMED), so no name server runs: the chat cannot start until one does or a port above 1023 is set in Advanced > Host Setup."
      return
    fi
  fi
  local log="$BUILD_DIR/nameserver/noxnamed.log"
  "$NAMED" --listen "$address:$port" 2>>"$log" &
  NAMED_PID=$!
  local tries
  for tries in $(seq 30); do
    if timeout 1 bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null; then
      echo "The name server noxnamed runs at $address:$port until the program ends (log: $log)."
      return
    fi
    kill -0 "$NAMED_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "noxnamed did not start at $address:$port; its log ($log) ends:"
  tail -n 3 "$log" || true
}

stop_name_server() {
  if [ -n "$NAMED_PID" ]; then
    kill "$NAMED_PID" 2>/dev/null || true
    wait "$NAMED_PID" 2>/dev/null || true
  fi
}

case "${1:-run}" in
  run)
    trap stop_name_server EXIT
    start_name_server
    status=0
    "$BUILD_DIR/app/noxconference" || status=$?
    exit "$status"
    ;;
  test)
    # The frame parsers read what any peer sends: a bounded fuzzing run guards them. It runs
    # first so that the test summary is the last thing printed.
    FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/run_fuzz.sh
    cd "$BUILD_DIR"
    exec ctest --output-on-failure -j "${NOX_JOBS:-$(nproc)}" --timeout 600
    ;;
  build)
    ;;
  *)
    echo "usage: ./setup.sh [run|test|build]" >&2
    exit 2
    ;;
esac
