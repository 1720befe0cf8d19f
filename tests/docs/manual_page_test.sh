#!/bin/bash
# The manual page renders without a single groff warning, through groff and
# through man as a user reads it from the checkout, and tells every option
# of the binary's help text, with its help line's words, and what the shared
# "-y" does.
#
#   tests/docs/manual_page_test.sh MANUAL_PAGE CALVANE_BINARY
set -euo pipefail
page=$1
calvane=$2

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

warnings=$(cd "$(dirname "$page")" && MANPAGER=cat MANWIDTH=80 man --warnings -l "./$(basename "$page")" 2>&1 >/dev/null) ||
    fail "man failed"
[ -z "$warnings" ] || fail "man warns:"$'\n'"$warnings"

# The page as plain text, one space between words: no hyphenation, lines
# long enough that a help line's words stay together.
text=$(groff -man -Tascii -P-cbou -rHY=0 -rLL=300n "$page" | tr -s ' \n' '  ')

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    [[ $text == *" $section "* ]] || fail "no section $section"
done
for variable in TZ ZONEINFO TERM NO_COLOR PWD; do
    [[ $text == *" ENVIRONMENT "*" $variable "*" FILES "* ]] || fail "ENVIRONMENT does not tell $variable"
done

# Every help line of the binary, "-y, --year  Group by year" and the rest:
# its flags and its description, as one run of words.
help=$("$calvane" -h)
options=0
while IFS= read -r line; do
    [[ $line =~ ^\ {4}(-[a-z]),\ (--[a-z]+)\ +(.*)$ ]] || continue
    options=$((options + 1))
    expected="${BASH_REMATCH[1]}, ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"
    [[ $text == *" $expected"* ]] || fail "the page does not tell the option: $expected"
done <<<"$help"
[ "$options" -eq 8 ] || fail "$options options in the help text, not 8:"$'\n'"$help"

[[ $text == *"-y groups by year"* ]] || fail "the page does not tell what -y does"

[ "$failures" -eq 0 ] || exit 1
echo "the manual page renders cleanly and tells all $options options"
