#include "support/escaping.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Each row: a path, its written form in a message and its form on a
// terminal, which keeps the quoting characters and escapes all the rest alike.
struct Escape {
    std::string path;
    std::string written;
    std::string on_terminal;
};

const Escape escapes[] = {
    {"/plain/path name", "/plain/path name", "/plain/path name"},
    {"a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
    {"#{x}", "\\#{x}", "#{x}"},
    {"#x#", "#x#", "#x#"},
    {"#", "#", "#"},
    {"##{", "#\\#{", "##{"},
    {"\\e", "\\\\e", "\\e"},  // a backslash and a letter, not an escape
    {"\a\b\x1b\f\n\r\t\v", "\\a\\b\\e\\f\\n\\r\\t\\v", "\\a\\b\\e\\f\\n\\r\\t\\v"},
    {"\x1b]0;title\a\x1b[31m", "\\e]0;title\\a\\e[31m", "\\e]0;title\\a\\e[31m"},
    {"\x01", "\\u0001", "\\u0001"},
    {"\x7f", "\\u007F", "\\u007F"},
    {std::string("a\0b", 3), "a\\u0000b", "a\\u0000b"},
    {"\u0085", "\\u0085", "\\u0085"},                      // Cc beyond ASCII
    {"\u009b31m", "\\u009B31m", "\\u009B31m"},             // the one-character CSI
    {"\u00a0", "\\u00A0", "\\u00A0"},                      // Zs
    {"\u2028\u2029", "\\u2028\\u2029", "\\u2028\\u2029"},  // Zl, Zp
    {"\u200b", "\\u200B", "\\u200B"},                      // Cf
    {"\u202e", "\\u202E", "\\u202E"},                      // Cf: right-to-left override
    {"\U00013439", "\\u{13439}", "\\u{13439}"},            // Cf since Unicode 15.0
    {"\U000F0000", "\\u{F0000}", "\\u{F0000}"},            // Co above U+FFFF
    {"\ue000", "\\uE000", "\\uE000"},                      // Co
    {"\U0001F600", "\U0001F600", "\U0001F600"},            // printable emoji
    {"\u0378", "\u0378", "\u0378"},                        // unassigned: unchanged
    {"caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"},
    {"\xff", "\\xFF", "\\xFF"},
    {"a\x80z", "a\\x80z", "a\\x80z"},
    {"\xc2\x9b", "\\u009B", "\\u009B"},                                    // C1 as UTF-8
    {"\x9b", "\\x9B", "\\x9B"},                                            // C1 as a lone byte
    {"\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},                              // overlong "/"
    {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},                // surrogate
    {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
    {"\xe2\x82z", "\\xE2\\x82z", "\\xE2\\x82z"},                           // cut short, then a valid character
    {"x\xe2\x82", "x\\xE2\\x82", "x\\xE2\\x82"},                           // cut short at the end
};

TEST(EscapePath, Table) {
    for (const Escape& row : escapes) EXPECT_EQ(support::escape_path(row.path), row.written) << row.written;
}

TEST(EscapePathForTerminal, Table) {
    for (const Escape& row : escapes)
        EXPECT_EQ(support::escape_path_for_terminal(row.path), row.on_terminal) << row.written;
}

// A file error's message, already escaped, is shown on a terminal unchanged.
TEST(EscapePathForTerminal, LeavesAnEscapedPathAsItIs) {
    for (const Escape& row : escapes)
        EXPECT_EQ(support::escape_path_for_terminal(row.written), row.written) << row.written;
}

}  // namespace
