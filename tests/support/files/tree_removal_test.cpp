#include "support/files/tree_removal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

TEST(RemoveTree, RemovesDepthFirstAndLinksAsLinks) {
    TempDir root, outside;
    fixtures::write_file(outside / "file", "outside");
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/a");
    fixtures::write_file(root / "tree/a/file", "x");
    fixtures::make_link(outside.path(), root / "tree/a/link-to-dir");
    fixtures::make_link(outside / "file", root / "tree/link-to-file");
    fixtures::make_link(root / "missing", root / "tree/dangling");
    support::remove_tree(root / "tree");
    EXPECT_FALSE(fixtures::entry_exists(root / "tree"));
    EXPECT_EQ(fixtures::read_file(outside / "file"), "outside");
}

// A link of any kind is unlinked, and what it names stays.
TEST(RemoveTree, LinkIsUnlinkedWhateverItNames) {
    TempDir root;
    fixtures::make_directory(root / "dir");
    fixtures::write_file(root / "dir/file", "stays");
    for (const char* target : {"dir", "dir/file", "missing"}) {
        fixtures::make_link(root / target, root / "link");
        support::remove_tree(root / "link");
        EXPECT_FALSE(fixtures::entry_exists(root / "link")) << target;
        EXPECT_EQ(fixtures::read_file(root / "dir/file"), "stays") << target;
    }
}

TEST(RemoveTree, MissingPathIsNotFound) {
    TempDir root;
    const fixtures::Raised error = raised_by([&] { support::remove_tree(root / "gone"); });
    EXPECT_EQ(error.message, "Error deleting file: '" + root / "gone" + "': No such file or directory");
    EXPECT_EQ(error.kind, FileErrorKind::not_found);
}

}  // namespace
