#!/bin/bash
# The install as the README gives it: a build without the tests configures
# and builds with GoogleTest out of reach, builds the program alone, and
# installs the stripped binary, the manual page and the bash completion,
# nothing else, under a --prefix and staged under DESTDIR alike.
#
#   tests/docs/install_test.sh SOURCE_DIRECTORY
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# find_package(GTest) fails the configuration when it is called at all.
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the build without the tests does not configure without GoogleTest"; exit 1; }
cmake --build "$work/build" --parallel 4 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
for test_binary in unit_tests e2e_tests; do
    [ ! -e "$work/build/tests/$test_binary" ] || fail "the build without the tests built $test_binary"
done

# expect_installed ROOT PREFIX: exactly the three files, the binary stripped and working.
expect_installed() {
    local root=$1 prefix=$2
    local files
    files=$(cd "$root" && find . -type f | LC_ALL=C sort | paste -sd ' ')
    local expected=".$prefix/bin/calvane .$prefix/share/bash-completion/completions/calvane .$prefix/share/man/man1/calvane.1"
    [ "$files" = "$expected" ] || fail "installed under $root: $files; expected $expected"
    local binary="$root$prefix/bin/calvane"
    [ -x "$binary" ] && "$binary" -h >/dev/null || fail "$binary does not run"
    ! readelf -S "$binary" | grep -q '\.symtab' || fail "$binary is not stripped"
    cmp -s "$source_dir/calvane.1" "$root$prefix/share/man/man1/calvane.1" || fail "the manual page differs"
    cmp -s "$source_dir/completion/calvane.bash" "$root$prefix/share/bash-completion/completions/calvane" ||
        fail "the completion differs"
}

cmake --install "$work/build" --strip --prefix "$work/prefix" >/dev/null
expect_installed "$work/prefix" ""

DESTDIR="$work/stage" cmake --install "$work/build" --strip --prefix /usr/local >/dev/null
expect_installed "$work/stage" /usr/local

[ "$failures" -eq 0 ] || exit 1
echo "the install builds the program alone and installs its three files"
