#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/binary_run.h"

namespace {

using fixtures::closing_line;
using fixtures::make_link;
using fixtures::TempDir;
using Names = std::vector<std::string>;

fixtures::RunResult move(const TempDir& source, const TempDir& target) {
    return fixtures::run_calvane({"--yes", "--rename", source.path(), target.path()}, source.path());
}

TEST(Move, WithinOneFileSystemRenamesAndKeepsTheInode) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "moved", 0640);
    fixtures::write_file(source / "1234567891_b", "replaces");
    fixtures::make_levels(target.path(), "2009/2");
    fixtures::write_file(target / "2009/2/1234567891_b", "old");
    const ino_t inode = fixtures::status_of(source / "1234567890_a").st_ino;
    const fixtures::RunResult result = move(source, target);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    EXPECT_EQ(fixtures::list_directory(source.path()), Names{});
    EXPECT_EQ(fixtures::status_of(target / "2009/2/1234567890_a").st_ino, inode);
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a"), "moved");
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567891_b"), "replaces");
}

TEST(Move, FileOntoAnExistingDirectoryChangesNothing) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "stays");
    fixtures::make_levels(target.path(), "2009/2/1234567890_a");
    const fixtures::RunResult result = move(source, target);
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_a",
                                           "Error renaming file: '" + source / "1234567890_a" + "' -> '" +
                                               target / "2009/2/1234567890_a" + "': Is a directory"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), "stays");
    EXPECT_EQ(fixtures::list_directory(target / "2009/2/1234567890_a"), Names{});
}

// A source that links to its own destination: the rename would put the link
// in the place of the file it names, and the file would be gone.
TEST(Move, LinkToItsOwnDestinationIsRefusedAndTheFileStays) {
    TempDir source, target;
    fixtures::make_levels(target.path(), "2009/2");
    fixtures::write_file(target / "2009/2/1234567890_a", "precious", 0640);
    make_link(target / "2009/2/1234567890_a", source / "1234567890_a");
    const fixtures::RunResult result = move(source, target);
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_a",
                                           "Error renaming file: '" + source / "1234567890_a" + "' -> '" +
                                               target / "2009/2/1234567890_a" +
                                               "': Source and destination are the same file"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(S_ISREG(fixtures::status_of(target / "2009/2/1234567890_a").st_mode));
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a"), "precious");
    EXPECT_TRUE(S_ISLNK(fixtures::status_of(source / "1234567890_a").st_mode));
}

// Refused only where the rename would do nothing (a hard link, a grouping
// directory that is the source directory) or put the source, a link, in the
// place of the file it names; a destination that is a link to the source's
// file, or to the file that the source links to, is replaced as usual.
TEST(Move, SameFileIsRefusedOnlyWhereTheRenameWouldDoNothingOrLoseTheFile) {
    TempDir source, target, outside;
    fixtures::write_file(outside / "file", "outside");
    fixtures::make_levels(target.path(), "2009/2");
    const std::string grouping = target / "2009/2";
    fixtures::write_file(source / "1234567890_hard", "hard");
    ASSERT_EQ(::link((source / "1234567890_hard").c_str(), (grouping + "/1234567890_hard").c_str()), 0);
    fixtures::write_file(grouping + "/1234567891_self", "self");
    make_link(grouping + "/1234567891_self", source / "1234567891_self");
    fixtures::make_directory(target / "2011");
    make_link(source.path(), target / "2011/3");
    fixtures::write_file(source / "1300000000_grouped", "grouped");
    fixtures::write_file(source / "1234567892_linked", "linked");
    make_link(source / "1234567892_linked", grouping + "/1234567892_linked");
    make_link(outside / "file", source / "1234567893_both");
    make_link(outside / "file", grouping + "/1234567893_both");
    const struct {
        const char* name;
        std::string destination;
        bool refused;
    } cases[] = {
        {"1234567890_hard", grouping + "/1234567890_hard", true},
        {"1234567891_self", grouping + "/1234567891_self", true},
        {"1300000000_grouped", target / "2011/3/1300000000_grouped", true},
        {"1234567892_linked", grouping + "/1234567892_linked", false},
        {"1234567893_both", grouping + "/1234567893_both", false},
    };
    std::map<std::string, ino_t> inodes;
    for (const auto& row : cases) inodes[row.name] = fixtures::status_of(source / row.name).st_ino;

    const fixtures::RunResult result = move(source, target);
    EXPECT_TRUE(result.out.ends_with(closing_line(5, 0))) << result.out;
    EXPECT_EQ(result.status, 1);
    for (const auto& row : cases) {
        const std::string line = fixtures::failure_line(
            source / row.name, "Error renaming file: '" + source / row.name + "' -> '" + row.destination +
                                   "': Source and destination are the same file");
        EXPECT_EQ(result.out.find(line) != std::string::npos, row.refused) << row.name << "\n" << result.out;
        EXPECT_EQ(fixtures::entry_exists(source / row.name), row.refused) << row.name;
        if (!row.refused) {
            EXPECT_EQ(fixtures::status_of(row.destination).st_ino, inodes[row.name]) << row.name;
        }
    }
    EXPECT_EQ(fixtures::read_file(source / "1234567890_hard"), "hard");
    EXPECT_EQ(fixtures::read_file(grouping + "/1234567891_self"), "self");
    EXPECT_TRUE(S_ISLNK(fixtures::status_of(source / "1234567891_self").st_mode));
    EXPECT_EQ(fixtures::read_file(source / "1300000000_grouped"), "grouped");
    EXPECT_EQ(fixtures::read_file(grouping + "/1234567892_linked"), "linked");
    EXPECT_EQ(fixtures::read_file(grouping + "/1234567893_both"), "outside");
    EXPECT_EQ(fixtures::read_file(outside / "file"), "outside");
}

TEST(Move, AcrossFileSystemsCopiesTheTreeThenRemovesTheSource) {
    TempDir source, target("/dev/shm"), outside;
    fixtures::write_file(outside / "file", "outside file", 0604);
    fixtures::make_directory(outside / "dir");
    fixtures::write_file(outside / "dir/inner", "outside inner");
    fixtures::write_file(source / "1234567890_file", "plain", 0751);
    const std::string tree = source / "1234567891_tree";
    fixtures::make_directory(tree, 0700);
    fixtures::write_file(tree + "/top", "top", 0600);
    fixtures::make_levels(tree, "a/b");
    fixtures::write_file(tree + "/a/b/deep", "deep");
    make_link(outside / "file", tree + "/link-to-file");
    make_link(outside / "dir", tree + "/link-to-dir");

    fixtures::RunOptions options;
    options.arguments = {"--yes", "--rename", source.path(), target.path()};
    options.working_directory = source.path();
    options.wrapper = {"sh", "-c", "umask 022; exec \"$0\" \"$@\""};
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;

    EXPECT_EQ(fixtures::list_directory(source.path()), Names{});
    const std::string moved = target / "2009/2/1234567891_tree";
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_file"), "plain");
    EXPECT_EQ(fixtures::permission_bits(target / "2009/2/1234567890_file"), 0751u);
    EXPECT_EQ(fixtures::list_directory(moved), (Names{"a", "link-to-dir", "link-to-file", "top"}));
    EXPECT_EQ(fixtures::permission_bits(moved), 0755u);  // a new directory, not the source's bits
    EXPECT_EQ(fixtures::read_file(moved + "/top"), "top");
    EXPECT_EQ(fixtures::permission_bits(moved + "/top"), 0600u);
    EXPECT_EQ(fixtures::read_file(moved + "/a/b/deep"), "deep");
    EXPECT_TRUE(S_ISREG(fixtures::status_of(moved + "/link-to-file").st_mode));
    EXPECT_EQ(fixtures::read_file(moved + "/link-to-file"), "outside file");
    EXPECT_EQ(fixtures::permission_bits(moved + "/link-to-file"), 0604u);
    EXPECT_TRUE(S_ISDIR(fixtures::status_of(moved + "/link-to-dir").st_mode));
    EXPECT_EQ(fixtures::read_file(moved + "/link-to-dir/inner"), "outside inner");
    // The source's links were removed as links.
    EXPECT_EQ(fixtures::read_file(outside / "file"), "outside file");
    EXPECT_EQ(fixtures::read_file(outside / "dir/inner"), "outside inner");
}

TEST(Move, AcrossFileSystemsOntoAnExistingDirectoryLandsInsideIt) {
    TempDir source, target("/dev/shm");
    fixtures::write_file(source / "1234567890_a", "inside");
    fixtures::make_levels(target.path(), "2009/2/1234567890_a");
    const fixtures::RunResult result = move(source, target);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a/1234567890_a"), "inside");
    EXPECT_EQ(fixtures::list_directory(source.path()), Names{});
}

TEST(Move, TreeWithALinkToItsOwnAncestorFailsAndStaysWhole) {
    TempDir source, target("/dev/shm");
    const std::string tree = source / "1234567890_tree";
    fixtures::make_directory(tree);
    fixtures::make_directory(tree + "/sub");
    fixtures::write_file(tree + "/sub/file", "keep");
    make_link("..", tree + "/sub/up");
    fixtures::RunOptions options;
    options.arguments = {"--yes", "--rename", source.path(), target.path()};
    options.working_directory = source.path();
    options.timeout_seconds = 30;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(fixtures::has_failure_line(
        result, tree, "Error opening directory: '" + tree + "/sub/up': Too many levels of symbolic links"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::list_directory(tree), Names{"sub"});
    EXPECT_EQ(fixtures::list_directory(tree + "/sub"), (Names{"file", "up"}));
    EXPECT_EQ(fixtures::read_file(tree + "/sub/file"), "keep");
}

// In a sticky directory uid 65534 can neither rename nor unlink an entry of
// another owner: the copy is made, the removal fails, and both stay.
TEST(Move, PermissionRefusedFallsBackToACopyAndKeepsTheSource) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "setting up owners needs root";
    TempDir source, target;
    ASSERT_EQ(::chmod(source.path().c_str(), 01777), 0);
    ASSERT_EQ(::chown(target.path().c_str(), fixtures::nobody, fixtures::nobody), 0);
    fixtures::write_file(source / "1234567890_a", "guarded", 0644);  // owned by root
    fixtures::RunOptions options;
    options.arguments = {"--yes", "--rename", source.path(), target.path()};
    options.working_directory = source.path();
    options.user = fixtures::nobody;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_TRUE(
        fixtures::has_failure_line(result, source / "1234567890_a",
                                   "Error deleting file: '" + source / "1234567890_a" + "': Operation not permitted"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), "guarded");
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a"), "guarded");
}

}  // namespace
