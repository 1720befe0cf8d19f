/*
 * Runs calvane with --yes --rename on temporary trees and checks what a move leaves on both sides,
 * its failure lines, closing counts and exit status. Entry names begin with seconds since the
 * epoch, which decide the expected paths: 1234567890 falls in February 2009, so that entry lands
 * in 2009/2. Two directories made in the default place start with a plain rename, while one under
 * /dev/shm against one in the default place goes through copy and removal, so those places must be
 * on different file systems. The tests share no state, because their directories are local.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/call_hook.h"

namespace {

using fixtures::closing_line;
using fixtures::make_link;
using fixtures::TempDir;
using Names = std::vector<std::string>;

// Both flags matter: --yes turns the dry run off and --rename replaces the default copy, which
// would leave the source in place. Tests that need a wrapper, another user, a timeout or a hook
// fill in RunOptions themselves.
fixtures::RunResult move(const TempDir& source, const TempDir& target) {
    return fixtures::run_calvane({"--yes", "--rename", source.path(), target.path()}, source.path());
}

// The second entry meets an older file of its name in an existing 2009/2, so the test also covers
// a rename that replaces its destination.
TEST(Move, WithinOneFileSystemRenamesAndKeepsTheInode) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "moved", 0640);
    fixtures::write_file(source / "1234567891_b", "replaces");
    fixtures::make_levels(target.path(), "2009/2");
    fixtures::write_file(target / "2009/2/1234567891_b", "old");
    // Read before the move, since the source path is gone afterwards. A copy would also have the
    // right content, but the same inode number at the destination shows that the file itself was
    // renamed.
    const ino_t inode = fixtures::status_of(source / "1234567890_a").st_ino;
    const fixtures::RunResult result = move(source, target);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    EXPECT_EQ(fixtures::list_directory(source.path()), Names{});
    EXPECT_EQ(fixtures::status_of(target / "2009/2/1234567890_a").st_ino, inode);
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a"), "moved");
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567891_b"), "replaces");
}

// A refused rename is reported by its failure line, and the next entry goes on.
TEST(Move, FileOntoAnExistingDirectoryChangesNothing) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "stays");
    fixtures::write_file(source / "1234567891_b", "moved");
    fixtures::make_levels(target.path(), "2009/2/1234567890_a");
    const fixtures::RunResult result = move(source, target);
    // The refused entry counts as processed, not skipped, so the closing line says 2 and 0 as in a
    // clean run. The failure shows in its own line and in the status.
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567891_b"), "moved");
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_a",
                                           "Error renaming file: '" + source / "1234567890_a" + "' -> '" +
                                               target / "2009/2/1234567890_a" + "': Is a directory"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), "stays");
    EXPECT_EQ(fixtures::list_directory(target / "2009/2/1234567890_a"), Names{});
}

// Each directory of a tree moved to another file system ends with its
// source's bits, whatever the umask, a linked directory with the bits of
// the one it names; files keep theirs and links become copies.
TEST(Move, AcrossFileSystemsEveryLevelKeepsItsBits) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "removing the entries of a 0555 source level needs root";
    // Each mask would spoil bits that were merely passed along at creation: 022 cuts 0775 to 0755,
    // and 077 cuts 0750 to 0700. The directories are made anew in each round, as the first move
    // empties the source.
    for (const char* umask : {"022", "077"}) {
        // The link targets lie outside the source tree, so a removal that followed a link would be
        // seen as a loss here.
        TempDir source("/dev/shm"), target, outside("/dev/shm");
        fixtures::make_directory(outside / "linked", 0750);
        fixtures::write_file(outside / "linked/inner", "linked inner");
        fixtures::write_file(outside / "file", "outside file", 0604);
        fixtures::write_file(source / "1234567890_file", "plain", 0751);
        const std::string tree = source / "1234567891_tree";
        const std::string deep = fixtures::pattern_bytes(100000);
        fixtures::make_directory(tree, 0700);
        fixtures::write_file(tree + "/top", "top", 0600);
        fixtures::make_directory(tree + "/a", 0750);
        fixtures::make_directory(tree + "/a/b", 0775);
        fixtures::write_file(tree + "/a/b/middle", "middle", 0644);
        // This level has no write bit even for its owner. The file below can be created in it, and
        // later removed from it, because root passes that check.
        fixtures::make_directory(tree + "/a/b/c", 0555);
        fixtures::write_file(tree + "/a/b/c/deep", deep, 0640);
        make_link(outside / "linked", tree + "/link-to-dir");
        make_link(outside / "file", tree + "/link-to-file");

        fixtures::RunOptions options;
        options.arguments = {"--yes", "--rename", source.path(), target.path()};
        options.working_directory = source.path();
        // The shell takes the first word after the script as $0, here the program, and the rest as
        // $@. The exec therefore starts calvane with its arguments intact, under the mask just
        // set.
        options.wrapper = {"sh", "-c", std::string("umask ") + umask + "; exec \"$0\" \"$@\""};
        const fixtures::RunResult result = fixtures::run_calvane(options);
        EXPECT_EQ(result.status, 0) << umask << "\n" << result.out;
        EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;

        EXPECT_EQ(fixtures::list_directory(source.path()), Names{}) << umask;
        const std::string moved = target / "2009/2/1234567891_tree";
        const struct {
            std::string path;
            mode_t bits;
        } levels[] = {
            {moved, 0700},
            {moved + "/a", 0750},
            {moved + "/a/b", 0775},
            {moved + "/a/b/c", 0555},
            {moved + "/link-to-dir", 0750},
            {moved + "/top", 0600},
            {moved + "/a/b/middle", 0644},
            {moved + "/a/b/c/deep", 0640},
            {moved + "/link-to-file", 0604},
            {target / "2009/2/1234567890_file", 0751},
        };
        for (const auto& level : levels)
            EXPECT_EQ(fixtures::bits_of(level.path), level.bits) << level.path << ", umask " << umask;
        EXPECT_EQ(fixtures::list_directory(moved), (Names{"a", "link-to-dir", "link-to-file", "top"}));
        EXPECT_EQ(fixtures::read_file(moved + "/a/b/c/deep"), deep);
        EXPECT_EQ(fixtures::read_file(moved + "/a/b/middle"), "middle");
        EXPECT_EQ(fixtures::read_file(moved + "/top"), "top");
        EXPECT_EQ(fixtures::read_file(moved + "/link-to-file"), "outside file");
        EXPECT_EQ(fixtures::read_file(moved + "/link-to-dir/inner"), "linked inner");
        EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_file"), "plain");
        // The source's links went as links.
        EXPECT_EQ(fixtures::read_file(outside / "file"), "outside file");
        EXPECT_EQ(fixtures::read_file(outside / "linked/inner"), "linked inner");
    }
}

// The link ".." inside sub names the tree itself, so a walk that follows links would go on through
// sub/up/sub/up without end. The expected failure names the first "up", where the loop closes, and
// nothing of the source may be removed once the copy has failed.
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
    // Turns an endless walk into a failed test. The ASSERT on timed_out then stops before the
    // checks that need a finished run.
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
    // The sticky bit lets an entry be renamed or removed by its owner, the directory's owner or
    // root, and uid 65534 is none of these here. The other bits still let it list and search the
    // directory.
    ASSERT_EQ(::chmod(source.path().c_str(), 01777), 0);
    // The run needs to create 2009/2 in the target, so that directory is handed to the user it
    // runs as.
    ASSERT_EQ(::chown(target.path().c_str(), fixtures::nobody, fixtures::nobody), 0);
    // Readable by others, so the fallback copy succeeds and the removal is the step that fails.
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

// Across file systems a file is opened first, and the removal takes only the
// file that the copy read, unchanged since: one replaced at its path, or
// written to, after the open (here, just before its destination is made)
// stays, with the failure line, and the walk goes on.
TEST(Move, AcrossFileSystemsAFileChangedAfterItsOpenIsKept) {
    const std::string first_version = fixtures::pattern_bytes(70000);
    // The two rows differ in what the open descriptor sees. After the mv it still reads the old
    // file, so the copy has the first version while the path holds the second. The append goes to
    // the same file before it is read, so source and copy both end with 70004 bytes. The removal
    // must refuse in both rows.
    const struct {
        const char* name;
        const char* command;  // run with the source's path as $1 and another file's as $2
        std::string left;     // what the source then holds
        std::string copied;   // what its copy holds
    } cases[] = {
        {"replaced", "mv \"$2\" \"$1\"", "second version", first_version},
        {"written to", "printf more >> \"$1\"", first_version + "more", first_version + "more"},
    };
    for (const auto& row : cases) {
        TempDir source, target("/dev/shm"), elsewhere;
        const std::string file = source / "1234567890_a";
        fixtures::write_file(file, first_version);
        fixtures::write_file(source / "1300000000_b", "other");
        fixtures::write_file(elsewhere / "new", "second version");
        const std::string copy = target / "2009/2/1234567890_a";
        fixtures::RunOptions options;
        options.arguments = {"--yes", "--rename", source.path(), target.path()};
        options.working_directory = source.path();
        // The command runs when the copy is about to be opened for writing, by which time the
        // source is open but not yet read. The "set --" in front gives the row's command its $1
        // and $2, quoted for the shell.
        options.environment = fixtures::call_hook_environment(
            CALL_HOOK, {"open-write", copy,
                        "set -- " + fixtures::shell_quoted(file) + " " + fixtures::shell_quoted(elsewhere / "new") +
                            "; " + row.command});
        const fixtures::RunResult result = fixtures::run_calvane(options);
        // Names the row in the failures of the checks below, up to the end of this round.
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            fixtures::has_failure_line(result, file, "Error deleting file: '" + file + "': Changed during the move"))
            << result.out << result.err;
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
        // Compared inside EXPECT_TRUE, so a mismatch does not print some 70000 bytes of content.
        EXPECT_TRUE(fixtures::read_file(file) == row.left);
        EXPECT_TRUE(fixtures::read_file(copy) == row.copied);
        // 1300000000 falls in March 2011, hence 2011/3. Its arrival, and its absence from the
        // source, show that the failure before it did not stop the walk.
        EXPECT_EQ(fixtures::read_file(target / "2011/3/1300000000_b"), "other");
        EXPECT_FALSE(fixtures::entry_exists(source / "1300000000_b"));
    }
}

}  // namespace
