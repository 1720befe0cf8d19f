/*
 * Feeds literal strings to the path functions and compares the text that comes back, without
 * making a file or changing directory. expand_path puts a relative path below the given base and
 * cleans the result, whereas join_path only settles the slash between its parts and leaves dot
 * components alone.
 */
#include "support/paths.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Expansion {
    const char* written;
    const char* expanded;
};

// Relative paths are taken against /home/u.
const Expansion expansions[] = {
    {"", "/home/u"},
    {".", "/home/u"},
    {"./", "/home/u/"},
    {"a//b/./c/", "/home/u/a/b/c/"},
    {"a/..", "/home/u"},
    {"a/../..", "/home"},
    {"../../..", "/"},
    {"...", "/home/u/..."},
    {"~", "/home/u/~"},
    {"~/a", "/home/u/~/a"},
    {"/", "/"},
    {"//", "/"},
    {"/..", "/"},
    {"/../a", "/a"},
    {"/a/b/.", "/a/b"},
    {"/a/b/..", "/a"},
    {"/a/b/../", "/a/"},
    {"/a/./b", "/a/b"},
    {"/.a/..b/b..", "/.a/..b/b.."},
};

TEST(ExpandPath, TableOfExpansions) {
    // Climbing stops at the root: from /home/u, "../../.." reaches "/" after two steps and the
    // third changes nothing.
    for (const Expansion& row : expansions)
        EXPECT_EQ(support::expand_path(row.written, "/home/u"), row.expanded) << "written: '" << row.written << "'";
}

// An empty path is the base cleaned, its trailing "/" kept; an absolute
// path ignores the base, whatever it holds.
TEST(ExpandPath, BaseItself) {
    EXPECT_EQ(support::expand_path("", "/home/u/"), "/home/u/");
    EXPECT_EQ(support::expand_path("", "//home/./u"), "/home/u");
    EXPECT_EQ(support::expand_path("/a", ""), "/a");
}

TEST(HasDotComponent, Cases) {
    for (const char* path : {".", "..", "/.", "/..", "/a/./b", "/a/../b", "/a/.", "a/..", "/a/./"})
        EXPECT_TRUE(support::has_dot_component(path)) << path;
    // A component counts only if it is exactly "." or "..", so names that merely begin or end with
    // dots do not.
    for (const char* path : {"", "/", "//", "/a/b", "/.a", "/..a", "/...", "/a./b", "/a/b.."})
        EXPECT_FALSE(support::has_dot_component(path)) << path;
}

// The bytes 0xff and 0xfe never occur in UTF-8, but a Linux file name may hold them. Cleaning must
// pass them through and drop only the "." component.
TEST(CleanPath, KeepsBytesThatAreNotUtf8) { EXPECT_EQ(support::clean_path("/a/\xff\xfe/./b"), "/a/\xff\xfe/b"); }

TEST(JoinPath, ExactlyOneSlashAtTheSeam) {
    EXPECT_EQ(support::join_path("/a", "b"), "/a/b");
    EXPECT_EQ(support::join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(support::join_path("/a", "/b"), "/a/b");
    EXPECT_EQ(support::join_path("/a/", "/b"), "/a/b");
    // Only the slashes at the seam are merged into one; a second leading slash of the right part
    // survives.
    EXPECT_EQ(support::join_path("/a/", "//b"), "/a//b");
    // An empty left part adds no slash, so "b" stays relative; yet two empty parts give "/".
    EXPECT_EQ(support::join_path("", "b"), "b");
    EXPECT_EQ(support::join_path("", ""), "/");
    EXPECT_EQ(support::join_path("/", "2009"), "/2009");
    EXPECT_EQ(support::join_path("/a", "../b"), "/a/../b");
}

TEST(LastComponent, Cases) {
    EXPECT_EQ(support::last_component("/src/1234567890_a"), "1234567890_a");
    EXPECT_EQ(support::last_component("/"), "/");
    // A path of slashes alone has no name to return and yields a single "/", while trailing
    // slashes after a name are dropped.
    EXPECT_EQ(support::last_component("///"), "/");
    EXPECT_EQ(support::last_component("/a/b/"), "b");
    EXPECT_EQ(support::last_component("name"), "name");
    EXPECT_EQ(support::last_component(""), "");
}

}  // namespace
