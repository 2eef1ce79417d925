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
cmake --build "$BUILD_DIR" -j "${NOX_JOBS:-$(nproc)}"

case "${1:-run}" in
  run)
    exec "$BUILD_DIR/app/noxconference"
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
