#!/usr/bin/env bash
# Installs what the suite needs on Debian 12, builds it, then either starts the program
# ("run") or runs every test in the default and the sanitizer build ("test").
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-liberation2
  libusb-1.0-0-dev
  xvfb xauth poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
case "$mode" in
  run)
    cmake --preset default
    cmake --build --preset default -j "$jobs"
    if [[ -x build/default/program/otdrkalviro ]]; then
      exec build/default/program/otdrkalviro "${@:2}"
    fi
    echo "Built the libraries and their tests in build/default; the desktop program is not part of this build yet."
    ;;
  test)
    for preset in default asan; do
      cmake --preset "$preset"
      cmake --build --preset "$preset" -j "$jobs"
      ctest --preset "$preset"
    done
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
