# The name server that `./setup.sh run` starts beside the program: sourced by setup.sh (and by
# the test of this start), with BUILD_DIR (the build folder), NAMED (the noxnamed program) and
# NAMED_PID ("") set by the caller.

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
