#!/bin/bash
# Installs what is missing, builds calvane and runs it with the given
# arguments in the current directory. Build output goes to standard error.
# Its Release build has a directory of its own, apart from the tests' builds.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$repo/scripts/install-deps.sh" build
# The program alone: the tests, and GoogleTest with them, are not built.
cmake -S "$repo" -B "$repo/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
ninja -C "$repo/build-release" calvane >&2
exec "$repo/build-release/calvane" "$@"
