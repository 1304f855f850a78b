#!/usr/bin/env bash
# Set-up, build and run on Debian 12.
#   ./lorin.sh start   install what is missing, build, start the configurator Lorin
#   ./lorin.sh scanner install what is missing, build, start the radio scanner Lorinrscan
#   ./lorin.sh test    install what is missing, build twice (normal, and with
#                      AddressSanitizer + UndefinedBehaviorSanitizer) and run every test
#
# Build folders: build/ for start and scanner (warnings are shown, not fatal,
# so that a compiler that warns where ours does not still builds), build-test/
# for the tests and build-asan/ for the sanitizer tests (both with warnings as
# errors).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev
          qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev libjpeg-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          poppler-utils fonts-dejavu-core fonts-liberation2 xvfb xauth)

install_missing() {
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo=sudo
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

jobs=$(nproc)

# The programs alone, as a user builds them.
configure_run() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORIN_WERROR=OFF \
        -DLORIN_TESTS=OFF -DLORIN_BENCH=OFF
}

# Programs, tests and benchmarks.
configure_test() {
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORIN_WERROR=ON
}

case "${1:-}" in
start)
    install_missing
    configure_run
    cmake --build build -j "$jobs" --target Lorin
    exec ./build/Lorin
    ;;
scanner)
    install_missing
    configure_run
    cmake --build build -j "$jobs" --target Lorinrscan
    exec ./build/Lorinrscan
    ;;
test)
    install_missing
    configure_test
    cmake --build build-test -j "$jobs"
    (cd build-test && ctest -j "$jobs" --output-on-failure)
    # Sanitizer build with clang; it also builds the fuzz targets and replays their seeds.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DLORIN_WERROR=ON -DLORIN_SANITIZE=ON -DLORIN_FUZZ=ON -DLORIN_TESTS=ON
    cmake --build build-asan -j "$jobs"
    (cd build-asan && ctest -j "$jobs" --output-on-failure)
    ;;
*)
    echo "usage: $0 start|scanner|test" >&2
    exit 2
    ;;
esac
