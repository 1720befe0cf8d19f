#!/bin/bash
# Installs the Debian packages that calvane needs to build and test, when
# they are missing. As root it runs apt-get; otherwise it prints the line to run.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libpcre2-dev libutf8proc-dev libgtest-dev util-linux mount tzdata)
# The fuzz targets: clang++ with libFuzzer and the sanitizer runtimes.
packages+=(clang libclang-rt-14-dev)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi
