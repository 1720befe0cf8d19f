#!/bin/bash
# Installs what is missing, builds calvane and runs it with the given
# arguments in the current directory. Build output goes to standard error.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
ninja -C "$repo/build" calvane >&2
exec "$repo/build/calvane" "$@"
