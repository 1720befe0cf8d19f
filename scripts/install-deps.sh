#!/bin/bash
# Makes sure that the Debian packages a command needs are installed. As root
# it installs the missing ones with apt-get; otherwise it prints the line to
# run and fails, so that the command stops before it starts.
#
#   scripts/install-deps.sh build          what building and running calvane needs
#   scripts/install-deps.sh test           that, and what the tests and the fuzzing need
#   scripts/install-deps.sh fuzz           what fuzz/run needs
#   scripts/install-deps.sh build time     a set and single packages, named as apt-get names them
set -euo pipefail

build_packages=(g++ cmake ninja-build pkg-config libpcre2-dev libutf8proc-dev)
# The fuzz targets: clang++ with libFuzzer and the sanitizer runtimes.
fuzz_packages=(cmake ninja-build pkg-config libpcre2-dev libutf8proc-dev clang libclang-rt-14-dev)
# GoogleTest; the zone files and the tools the tests run (unshare, prlimit,
# setpriv, mount, readelf); groff and man for the manual page's test;
# clang-format for the test that the tree stays formatted.
test_packages=("${build_packages[@]}" libgtest-dev tzdata util-linux mount binutils groff-base man-db clang-format "${fuzz_packages[@]}")

if [ $# -eq 0 ]; then
    echo "usage: scripts/install-deps.sh build|test|fuzz|PACKAGE..." >&2
    exit 2
fi

wanted=()
for name in "$@"; do
    case "$name" in
    build) wanted+=("${build_packages[@]}") ;;
    test) wanted+=("${test_packages[@]}") ;;
    fuzz) wanted+=("${fuzz_packages[@]}") ;;
    *) wanted+=("$name") ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    [[ " ${missing[*]} " == *" $package "* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
elif command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
else
    echo "Missing packages: ${missing[*]}. Install them as root with:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
