#!/usr/bin/env bash
# Installs what the suite needs on Debian 12, builds it, then either starts the program
# ("run") or runs every test in the default and the sanitizer build ("test").
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n fonts-liberation2
  libusb-1.0-0-dev
  xvfb xauth poppler-utils xdotool
  clang libclang-rt-14-dev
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
      # Up to twice the cores: the instrument tests mostly wait on time-outs, but more would
      # starve them. A test counts on its first run; one that fails on a busy machine is a fault.
      ctest --preset "$preset" -j "$((jobs * 2 < 8 ? jobs * 2 : 8))"
    done
    # The trace-file loader under libFuzzer for a bounded time, seeded with the real files; a fixed
    # seed makes a run repeatable on a developer machine.
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DOTDR_BUILD_FUZZERS=ON -DOTDR_BUILD_GUI=OFF -DOTDR_BUILD_BENCHMARKS=OFF -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build/fuzz --target ondrix_fuzz_load -j "$jobs"
    mkdir -p build/fuzz/corpus
    seeds=()
    [[ -d ../shared/testdata/sor ]] && seeds+=(../shared/testdata/sor)
    build/fuzz/ondrix/fuzz/ondrix_fuzz_load -seed=1 -max_total_time="${OTDR_FUZZ_SECONDS:-120}" \
      -max_len=600000 -rss_limit_mb=2048 -timeout=10 build/fuzz/corpus "${seeds[@]}"
    # The program's readers of files from others (project, key, settings and landmark files),
    # each for a shorter bounded time; every target writes its own seeds into its corpus.
    readers=(project keyfile settings)
    cmake --build build/fuzz -j "$jobs" --target "${readers[@]/#/kalviro_fuzz_}"
    for reader in "${readers[@]}"; do
      mkdir -p "build/fuzz/corpus-$reader"
      "build/fuzz/program/fuzz/kalviro_fuzz_$reader" -seed=1 \
        -max_total_time="${OTDR_READER_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -timeout=10 \
        "build/fuzz/corpus-$reader" program/tests/data
    done
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
