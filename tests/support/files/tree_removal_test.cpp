/*
 * Copies small trees with copy_tree and hands the returned record to remove_tree, which is
 * expected to delete from the source only nodes that still match that record. The order matters:
 * copy first, then change the source, then remove, because the record is what the removal compares
 * against. Refusals are caught with raised_by and checked by message and kind. Files behind links
 * and in the copies are read back to show that they outlast the removal.
 */
#include "support/files/tree_removal.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/files/tree_copy.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

// A file system stamps a change with the kernel's coarse clock: once that
// has moved on, a change shows in the change time.
void until_the_coarse_clock_moves_on() {
    timespec start, now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    // Both fields are compared because a later second can carry the same nanoseconds. The loop
    // spins without sleeping, since the coarse clock ticks within milliseconds.
    do ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

// The copy whose record the removal is given.
support::CopiedNode copied(const std::string& source, const TempDir& target) {
    // The destination is a directory that exists, so the copy lands below it under the source's
    // own name: root/tree becomes target/tree.
    return support::copy_tree(source, target.path(), support::status_if_present(target.path()));
}

TEST(RemoveTree, RemovesDepthFirstAndLinksAsLinks) {
    TempDir root, outside, target;
    fixtures::write_file(outside / "file", "outside");
    fixtures::make_directory(outside / "dir");
    fixtures::write_file(outside / "dir/inner", "inner");
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/a");
    fixtures::write_file(root / "tree/a/file", "x");
    // Unlinking one of two hard links lowers the link count and updates the change time of the
    // inode they share. Whichever name goes second therefore no longer shows the change time the
    // copy recorded, and the removal must still take it.
    ASSERT_EQ(::link((root / "tree/a/file").c_str(), (root / "tree/hard").c_str()), 0);  // changes as its twin goes
    fixtures::make_link(outside / "dir", root / "tree/a/link-to-dir");
    fixtures::make_link(outside / "file", root / "tree/link-to-file");
    support::remove_tree(copied(root / "tree", target));
    EXPECT_FALSE(fixtures::entry_exists(root / "tree"));
    EXPECT_EQ(fixtures::read_file(outside / "file"), "outside");
    EXPECT_EQ(fixtures::read_file(outside / "dir/inner"), "inner");
}

// A link of any kind it copied is unlinked, and what it names stays.
TEST(RemoveTree, LinkIsUnlinkedWhateverItNames) {
    TempDir root;
    fixtures::make_directory(root / "dir");
    fixtures::write_file(root / "dir/file", "stays");
    for (const char* linked : {"dir", "dir/file"}) {
        // A new target for each round keeps the second copy from meeting the first one under the
        // same name, "link".
        TempDir target;
        // The second round can make root/link again only because the first round's removal took it
        // away.
        fixtures::make_link(root / linked, root / "link");
        support::remove_tree(copied(root / "link", target));
        EXPECT_FALSE(fixtures::entry_exists(root / "link")) << linked;
        EXPECT_EQ(fixtures::read_file(root / "dir/file"), "stays") << linked;
    }
}

// What changed after the copy is kept, with the path where the removal met
// it: nothing is removed that has no copy. Each case changes the tree
// "tree" = {file, sub/{inner}} once it is copied.
TEST(RemoveTree, KeepsWhatChangedAfterTheCopy) {
    const struct {
        const char* name;
        // Runs between the copy and the removal, so the record describes the tree as it was
        // before.
        std::function<void(const TempDir&)> change;
        const char* kept;      // where the removal stops
        const char* survivor;  // a file that must still be there
    } cases[] = {
        {"file replaced by a rename",
         [](const TempDir& root) {
             fixtures::write_file(root / "new", "new");
             // The rename puts another inode under the recorded name. It alters tree/sub as well,
             // yet the stop is expected at the file, the node whose content has no copy.
             ASSERT_EQ(::rename((root / "new").c_str(), (root / "tree/sub/inner").c_str()), 0);
         },
         "tree/sub/inner", "tree/sub/inner"},
        {"file written to after it was read",
         [](const TempDir& root) {
             // The wait gives the write a later change time than the one the copy recorded.
             until_the_coarse_clock_moves_on();
             fixtures::write_file(root / "tree/file", "file, and more");
         },
         "tree/file", "tree/file"},
        {"entry added to a directory",
         [](const TempDir& root) { fixtures::write_file(root / "tree/sub/added", "added"); }, "tree/sub",
         "tree/sub/added"},
        {"directory replaced by a link to it",
         [](const TempDir& root) {
             // The directory keeps its inode and is still reachable through the link, but the node
             // now at tree/sub is the link. Following it would delete elsewhere/inner, so the
             // removal must stop at the name itself.
             ASSERT_EQ(::rename((root / "tree/sub").c_str(), (root / "elsewhere").c_str()), 0);
             fixtures::make_link(root / "elsewhere", root / "tree/sub");
         },
         "tree/sub", "elsewhere/inner"},
        {"file replaced by a directory",
         [](const TempDir& root) {
             // This is the fixture's own removal, not the one under test; it only clears the name
             // for the directory.
             fixtures::remove_tree(root / "tree/file");
             fixtures::make_directory(root / "tree/file");
             fixtures::write_file(root / "tree/file/inside", "inside");
         },
         "tree/file", "tree/file/inside"},
    };
    for (const auto& row : cases) {
        TempDir root, target;
        fixtures::make_directory(root / "tree");
        fixtures::write_file(root / "tree/file", "file");
        fixtures::make_directory(root / "tree/sub");
        fixtures::write_file(root / "tree/sub/inner", "inner");
        const support::CopiedNode record = copied(root / "tree", target);
        row.change(root);
        const fixtures::Raised error = raised_by([&] { support::remove_tree(record); });
        EXPECT_EQ(error.message, "Error deleting file: '" + root / row.kept + "': Changed during the move") << row.name;
        EXPECT_EQ(error.kind, FileErrorKind::other) << row.name;
        EXPECT_TRUE(fixtures::entry_exists(root / row.kept)) << row.name;
        EXPECT_TRUE(fixtures::entry_exists(root / row.survivor)) << row.name;
        // The copy stays whole whatever became of the source, so a refused removal loses no data
        // on either side.
        EXPECT_EQ(fixtures::read_file(target / "tree/sub/inner"), "inner") << row.name;
    }
}

TEST(RemoveTree, MissingNodeIsNotFound) {
    TempDir root, target;
    fixtures::write_file(root / "gone", "gone");
    const support::CopiedNode record = copied(root / "gone", target);
    // The record outlives the file it names, so the removal meets a path with nothing there. That
    // is reported as not_found with the system's text, unlike a changed node, whose kind is other.
    fixtures::remove_tree(root / "gone");
    const fixtures::Raised error = raised_by([&] { support::remove_tree(record); });
    EXPECT_EQ(error.message, "Error deleting file: '" + root / "gone" + "': No such file or directory");
    EXPECT_EQ(error.kind, FileErrorKind::not_found);
}

}  // namespace
