#!/bin/bash
# Fails when a source file of the tree is not formatted as .clang-format
# says (include order among it), and names the file.
# Usage: format_test.sh REPOSITORY
set -euo pipefail
cd "$1"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#files[@]} -gt 0 ] || { echo "format_test.sh: no source files found in $1" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
