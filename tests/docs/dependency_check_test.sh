#!/bin/bash
# Each command checks for the packages it needs, and only for those: with a
# package reported missing (a stub dpkg-query), a command that needs it
# stops before it starts and names exactly the missing packages, in a line
# that a fresh machine can run; a command that does not need it goes on.
#
#   tests/docs/dependency_check_test.sh SOURCE_DIRECTORY
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # the unprivileged runs below must reach it

# A copy of the commands, where another user can run them. Each stops at
# its check or, past it, at the build, whose tools are not on the PATH.
repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/bench" "$repo/fuzz"
cp "$source_dir"/scripts/*.sh "$repo/scripts/"
cp "$source_dir/bench/run" "$repo/bench/run"
cp "$source_dir/fuzz/run" "$repo/fuzz/run"

# The PATH of the runs: the few tools the checks use, the stubs, and,
# where a case asks for it, sudo.
tools="$work/tools"
mkdir -p "$tools"
for tool in bash dirname grep id nproc; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
cat >"$tools/dpkg-query" <<'EOF'
#!/bin/sh
# Reports every package installed but those named in STUB_MISSING.
for package; do :; done
case " $STUB_MISSING " in
*" $package "*) echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
esac
printf 'install ok installed'
EOF
cat >"$tools/apt-get" <<'EOF'
#!/bin/sh
# Records the call; an install fails, so that the command stops there.
echo "apt-get $*" >>"$APT_LOG"
[ "$1" = update ]
EOF
with_sudo="$work/with-sudo"
mkdir -p "$with_sudo"
printf '#!/bin/sh\nexit 1\n' >"$with_sudo/sudo"
chmod 755 "$tools"/* "$with_sudo/sudo"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

as_root() { "$@"; }
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}

# run WHO PATH COMMAND MISSING: the command's standard error in $output, its status in $status.
run() {
    local who=$1 path=$2 command=$3 missing=$4
    : >"$work/apt.log"
    chmod 666 "$work/apt.log"
    status=0
    output=$("as_$who" env -i PATH="$path" STUB_MISSING="$missing" APT_LOG="$work/apt.log" \
        "$repo/$command" 2>&1 >/dev/null) || status=$?
}

# A package that the command needs, reported missing: it stops with the install line.
expect_asked() {
    local command=$1 missing=$2
    run user "$tools:$with_sudo" "$command" "$missing"
    local expected="Missing packages: $missing. Install them with:
  sudo apt-get update && sudo apt-get install -y $missing"
    [ "$status" -eq 1 ] && [ "$output" = "$expected" ] ||
        fail "$command, $missing missing, with sudo: status $status, output:"$'\n'"$output"

    run user "$tools" "$command" "$missing"
    expected="Missing packages: $missing. Install them as root with:
  apt-get update && apt-get install -y $missing"
    [ "$status" -eq 1 ] && [ "$output" = "$expected" ] ||
        fail "$command, $missing missing, without sudo: status $status, output:"$'\n'"$output"

    [ "$(id -u)" -eq 0 ] || return 0
    run root "$tools" "$command" "$missing"
    [ "$status" -ne 0 ] && [ "$output" = "Installing: $missing" ] &&
        [ "$(cat "$work/apt.log")" = "apt-get update -qq
apt-get install -y -qq $missing" ] ||
        fail "$command, $missing missing, as root: status $status, output:"$'\n'"$output"$'\n'"$(cat "$work/apt.log")"
}

# A package that the command does not need, reported missing: the check
# passes and the command goes on to its build, which has no cmake here.
expect_not_asked() {
    local command=$1 missing=$2
    run user "$tools:$with_sudo" "$command" "$missing"
    [[ $output != *"Missing packages"* && $output == *"cmake"* ]] ||
        fail "$command asks for $missing, which it does not need: status $status, output:"$'\n'"$output"
    [ ! -s "$work/apt.log" ] || fail "$command ran apt-get for $missing"
}

expect_asked scripts/run.sh libutf8proc-dev
expect_asked scripts/run.sh "g++ pkg-config"
expect_not_asked scripts/run.sh libgtest-dev
expect_not_asked scripts/run.sh clang

expect_asked scripts/test.sh libgtest-dev
expect_asked scripts/test.sh "mount groff-base"
expect_asked scripts/test.sh libclang-rt-14-dev
expect_not_asked scripts/test.sh valgrind

expect_asked fuzz/run clang
expect_not_asked fuzz/run libgtest-dev

expect_asked bench/run valgrind
expect_asked bench/run "libpcre2-dev time"
expect_not_asked bench/run libgtest-dev

# A command needs its list, not a default one.
run user "$tools" scripts/install-deps.sh ""
[ "$status" -eq 2 ] || fail "install-deps.sh without a list: status $status"

[ "$failures" -eq 0 ] || exit 1
echo "every command asks for what it needs and nothing else"
