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
  qt6-httpserver-dev qt6-websockets-dev  # noxnamed serves its page of recent users with Qt's HTTP server module (its CMake files need the WebSockets one)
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
# The test suite runs every benchmark once at its small size (bench/CMakeLists.txt), so a build for
# testing has the benchmark drivers too.
BENCH_ARG=""
[ "${1:-run}" = run ] || BENCH_ARG="-DNOX_BENCH=ON"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $BENCH_ARG ${NOX_CMAKE_ARGS:-} >/dev/null
if [ "${1:-run}" = run ]; then
  # Only what runs: the program and the name server.
  cmake --build "$BUILD_DIR" -j "${NOX_JOBS:-$(nproc)}" --target noxconference noxnamed
else
  cmake --build "$BUILD_DIR" -j "${NOX_JOBS:-$(nproc)}"
fi

NAMED="$BUILD_DIR/nameserver/noxnamed"
NAMED_PID=""

# Finding the configured name server and starting noxnamed there when it is this machine.
. scripts/name_server.sh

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
    # first so that the test summary is the last thing printed. The tests include every
    # bench/*/run.sh, run once at its small size (the test bench.NAME, BENCH_SMALL=1, registered by
    # bench/CMakeLists.txt), one at a time beside the others.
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
