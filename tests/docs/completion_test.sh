#!/bin/bash
# The bash completion, sourced as bash-completion sources it, offers the
# options of the help text for a word that begins with "-", and directories,
# no other files, for the directory arguments and for every word after "--".
#
#   tests/docs/completion_test.sh COMPLETION_FILE CALVANE_BINARY
set -uo pipefail
completion=$(realpath "$1")
calvane=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -- photos "photo album" pictures -incoming photos/2009 photos/2010 || exit 1
touch photo.txt photos/notes.txt || exit 1

# shellcheck source=/dev/null
source "$completion"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

[[ $(complete -p calvane) == "complete -F _calvane calvane" ]] || fail "calvane completes by: $(complete -p calvane)"

# expect CANDIDATES WORD...: completes the last word of "calvane WORD...";
# CANDIDATES sorted and joined by "|".
expect() {
    local expected=$1
    shift
    COMP_WORDS=(calvane "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _calvane calvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    [[ $got == "$expected" ]] || fail "'${COMP_LINE}': got '$got', expected '$expected'"
}

# Every form of the binary's help text, "-y" once.
all_options=$("$calvane" -h | grep -oE '^ {4}-[a-z], --[a-z]+' | grep -oE -- '-+[a-z]+' | LC_ALL=C sort -u | paste -sd '|')
[[ $all_options == *"--verbose"* ]] || fail "no options in the help text: $all_options"
expect "--year|--yes" --y
expect "$all_options" -
expect "--verbose" --ve
expect "-r" --yes -r
expect "" --bogus
expect "photo album|photos" pho
expect "pictures" --yes pict
expect "photos/2009|photos/2010" photos/
expect "photo album" 'photo\ a'
expect "photo album" '"photo a'
expect "photo album" "'photo a"
expect "-incoming|photo album|photos|pictures" photos ""
# After "--" every word is a directory, also one that begins with "-".
expect "-incoming" -- -
expect "" -- --y
expect "-incoming" --yes -- photos -
expect "photo album|photos" -- pho

[ "$failures" -eq 0 ] || exit 1
echo "the completion offers the options and the directories"
