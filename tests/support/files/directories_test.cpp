/*
 * Checks that make_directories makes each missing level of a path and accepts a level that is
 * already a directory, directly or through a link. A file or a dangling link in the way raises an
 * error that names that level, and a file there keeps its content.
 */
#include "support/files/directories.h"

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

TEST(MakeDirectories, CreatesEveryMissingLevel) {
    TempDir root;
    // With 027 masked off, 0777 becomes 0750, the bits expected on every level and not just the
    // last.
    const fixtures::Umask umask(027);
    support::make_directories(root / "2009/2/13");
    for (const char* level : {"2009", "2009/2", "2009/2/13"})
        EXPECT_EQ(fixtures::bits_of(root / level), 0750u) << level;
}

TEST(MakeDirectories, ExistingDirectoryIsLeftAlone) {
    TempDir root;
    fixtures::make_directory(root / "2009");
    const struct stat before = fixtures::status_of(root / "2009");
    support::make_directories(root / "2009");
    EXPECT_EQ(fixtures::status_of(root / "2009").st_ino, before.st_ino);
}

TEST(MakeDirectories, LevelThatIsALinkCountsAsExisting) {
    TempDir root;
    fixtures::make_directory(root / "elsewhere");
    fixtures::make_link(root / "elsewhere", root / "2009");
    support::make_directories(root / "2009/2");
    EXPECT_TRUE(support::is_directory(root / "elsewhere/2"));
}

TEST(MakeDirectories, FileInTheWayNamesTheHighestLevel) {
    TempDir root;
    fixtures::write_file(root / "2009", "not a directory");
    // The blocked level is 2009, so the error names it and not the full path asked for.
    const fixtures::Raised error = raised_by([&] { support::make_directories(root / "2009/2/13"); });
    EXPECT_EQ(error.message, "Unable to create directory: '" + root / "2009" + "': File exists");
    EXPECT_EQ(error.kind, FileErrorKind::already_exists);
    EXPECT_EQ(fixtures::read_file(root / "2009"), "not a directory");
}

TEST(MakeDirectories, DanglingLinkInTheWayIsRefused) {
    TempDir root;
    // Following the link finds nothing, yet its name is taken, so mkdir fails with EEXIST and does
    // not create the link's target.
    fixtures::make_link(root / "missing", root / "2009");
    const fixtures::Raised error = raised_by([&] { support::make_directories(root / "2009"); });
    EXPECT_EQ(error.message, "Unable to create directory: '" + root / "2009" + "': File exists");
    EXPECT_FALSE(fixtures::entry_exists(root / "missing"));
}

}  // namespace
