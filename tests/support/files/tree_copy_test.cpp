/*
 * Checks that copy_tree stops with an error when source and destination overlap. An existing
 * destination directory receives the source under its own name, so both cases come back to a
 * directory that is already part of the copy.
 */
#include "support/files/tree_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;

// A copy into a directory inside its own source meets the directory it made.
TEST(CopyTree, DestinationInsideTheSourceEnds) {
    TempDir root;
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/inner");
    fixtures::write_file(root / "tree/file", "keep");
    const fixtures::Raised error = raised_by([&] { support::copy_tree(root / "tree", root / "tree/inner"); });
    EXPECT_EQ(error.message,
              "Error opening directory: '" + root / "tree/inner/tree" + "': Too many levels of symbolic links");
    EXPECT_EQ(fixtures::read_file(root / "tree/file"), "keep");
}

// Copying tree/tree into tree gives the destination tree/tree, which is the source itself. The
// error names that path at once, before anything below it is copied.
TEST(CopyTree, SourceThatIsTheDestinationEnds) {
    TempDir root;
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/tree");
    const fixtures::Raised error = raised_by([&] { support::copy_tree(root / "tree/tree", root / "tree"); });
    EXPECT_EQ(error.message,
              "Error opening directory: '" + root / "tree/tree" + "': Too many levels of symbolic links");
}

}  // namespace
