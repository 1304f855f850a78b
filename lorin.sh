#!/usr/bin/env bash
# Set-up, build and run on Debian 12.
#   ./lorin.sh start   install what is missing, build, start the configurator Lorin
#   ./lorin.sh scanner install what is missing, build, start the radio scanner Lorinrscan
#   ./lorin.sh test    install what is missing, build twice (normal, and with
#                      AddressSanitizer + UndefinedBehaviorSanitizer) and run every test
#   ./lorin.sh bench [program] [benchmark options...]
#                      install what is missing, build the benchmarks, run them all
#                      (or the one named, e.g. bench_scanner_core) with the options
#                      given (e.g. --benchmark_filter=Decode)
#   ./lorin.sh fuzz [target|all] [seconds]
#                      install what is missing, build the fuzz targets, fuzz one
#                      target (or all, one after another) for the given seconds
#                      each (60 by default); a finding does not stop the other
#                      targets, the end says which found what, and the exit
#                      status is nonzero when any did
#
# Build folders: build/ for start and scanner (warnings are shown, not fatal,
# so that a compiler that warns where ours does not still builds), build-test/
# for the tests and benchmarks and build-asan/ for the sanitizer tests and the
# fuzz targets (both with warnings as errors).
set -euo pipefail
# The programs run in the folder they were started from (the scanner writes
# its scan logs there); everything else here works in the project.
caller=$PWD
cd "$(dirname "$0")"
repo=$PWD

PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev
          qt6-base-dev qt6-serialport-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev libjpeg-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          pkg-config libxxhash-dev libacl1-dev
          poppler-utils fonts-dejavu-core fonts-liberation2)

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

# Sanitizer build with clang; it also builds the fuzz targets.
configure_asan() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DLORIN_WERROR=ON -DLORIN_SANITIZE=ON -DLORIN_FUZZ=ON -DLORIN_TESTS=ON
}

# What a finding of target $1 was, from its log $2: the target's failed check
# (its checks print "<target>: <what failed>" last before they abort, after
# any lines of detail with the same prefix), else the sanitizer's or
# libFuzzer's error line (a memory error, undefined behaviour, a crash,
# a timeout, running out of memory).
failed_check() {
    awk -v prefix="$1: " '
        index($0, prefix) == 1 { check = $0 }
        /ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:/ {
            print (check != "" && /ERROR: libFuzzer: deadly signal/) ? check : $0
            found = 1
            exit
        }
        END { if (!found && check != "") print check }
    ' "$2"
}

fuzz_targets() {
    local f
    for f in fuzz/fuzz_*.cpp; do
        f=${f##*/}
        echo "${f%.cpp}"
    done
}

# The largest input (-max_len, bytes), the longest run of one input
# (-timeout, seconds) and any further libFuzzer options of each target.
# libFuzzer's own default caps inputs at 4 KB, which never gets the scan log
# reader past its first 64 KiB block, and lets a hanging input run for 20
# minutes. Even with a larger cap it lengthens inputs only gradually as it runs;
# -len_control=0 lets the targets that read files of several 64 KiB blocks try
# long inputs from the start.
fuzz_limits() {
    case "$1" in
    fuzz_log_reader)    echo "262144 10 -len_control=0" ;;  # logs of several 64 KiB blocks
    fuzz_log_query)     echo "262144 10 -len_control=0" ;;  # the same, each read up to four times
    fuzz_devlib)        echo "262144 30 -len_control=0" ;;  # directories past one block; a change waits 1 s at most for a lock
    fuzz_pdf_end)       echo "65536 10" ;;   # a PDF's end and the table it points at
    fuzz_tree)          echo "16384 10" ;;   # parameter streams and element nodes
    fuzz_radio_decoder) echo "16384 10" ;;   # receiver bytes, frames of up to 512 bytes
    fuzz_eu_image)      echo "256 10" ;;     # one EEPROM image
    fuzz_lorin6_image)  echo "257 10" ;;     # one EEPROM image and a flag byte
    *)                  echo "65536 10" ;;
    esac
}

# Fuzzes one target for $2 seconds. New inputs go to build-asan/fuzz-corpus/<target>
# (the seeds in fuzz/corpus/<target> are read, never written); findings go to
# build-asan/fuzz-findings/. The targets that go through files write them in
# the temporary folder: in memory unless TMPDIR says otherwise, as a disk makes
# them many times slower.
run_fuzz() {
    local target=$1 seconds=$2
    local corpus=build-asan/fuzz-corpus/$target findings=build-asan/fuzz-findings
    mkdir -p "$corpus" "$findings"
    local limits max_len timeout options
    read -r -a limits < <(fuzz_limits "$target")
    max_len=${limits[0]} timeout=${limits[1]} options=("${limits[@]:2}")
    echo "== $target, $seconds s, inputs up to $max_len bytes, $timeout s each ${options[*]}"
    local tmp=${TMPDIR:-}
    if [ -z "$tmp" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
        tmp=/dev/shm
    fi
    TMPDIR=${tmp:-/tmp} \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen \
        "./build-asan/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
        "${options[@]}" -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$corpus" "fuzz/corpus/$target"
}

case "${1:-}" in
start)
    install_missing
    configure_run
    cmake --build build -j "$jobs" --target Lorin
    cd "$caller"
    exec "$repo/build/Lorin"
    ;;
scanner)
    install_missing
    configure_run
    cmake --build build -j "$jobs" --target Lorinrscan
    cd "$caller"
    exec "$repo/build/Lorinrscan"
    ;;
test)
    install_missing
    configure_test
    cmake --build build-test -j "$jobs"
    (cd build-test && ctest -j "$jobs" --output-on-failure)
    # The sanitizer build also replays the fuzz targets' seeds.
    configure_asan
    cmake --build build-asan -j "$jobs"
    (cd build-asan && ctest -j "$jobs" --output-on-failure)
    ;;
bench)
    install_missing
    configure_test
    shift
    if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
        programs=("$1")
        shift
    else
        programs=()
        for f in bench/bench_*.cpp; do
            f=${f##*/}
            programs+=("${f%.cpp}")
        done
    fi
    cmake --build build-test -j "$jobs" --target "${programs[@]}"
    for p in "${programs[@]}"; do
        echo "== $p"
        "./build-test/bench/$p" "$@"
    done
    ;;
fuzz)
    target=${2:-all}
    seconds=${3:-60}
    if [ "$target" = all ]; then
        mapfile -t targets < <(fuzz_targets)
    elif [ -f "fuzz/$target.cpp" ]; then
        targets=("$target")
    else
        echo "unknown fuzz target: $target (one of: all $(fuzz_targets | tr '\n' ' '))" >&2
        exit 2
    fi
    install_missing
    configure_asan
    cmake --build build-asan -j "$jobs" --target "${targets[@]}"
    # A finding ends its own target's run only: every target runs, and the
    # end says which found what.
    logs=build-asan/fuzz-logs
    mkdir -p "$logs"
    summary=()
    found=0
    for t in "${targets[@]}"; do
        if run_fuzz "$t" "$seconds" 2>&1 | tee "$logs/$t.log"; then
            summary+=("$t: nothing found")
        else
            found=1
            what=$(failed_check "$t" "$logs/$t.log")
            input=$(grep -m1 -o "Test unit written to .*" "$logs/$t.log" || true)
            summary+=("$t: FOUND ${what:-a failure} (${input:-no input written}; log: $logs/$t.log)")
        fi
    done
    echo "== fuzzing done"
    printf '%s\n' "${summary[@]}"
    exit "$found"
    ;;
*)
    echo "usage: $0 start|scanner|test|bench [program] [options...]|fuzz [target|all] [seconds]" >&2
    exit 2
    ;;
esac
