#!/bin/bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a plain build, and one under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each build has its own directory and type; warnings are errors in both.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$repo/scripts/install-deps.sh" test

run_suite() {
    local build="$1"
    shift
    cmake -S "$repo" -B "$build" -G Ninja -DCALVANE_WERROR=ON "$@"
    ninja -C "$build"
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

run_suite "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "$repo/build-sanitize" -DCALVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
"$repo/fuzz/run"
