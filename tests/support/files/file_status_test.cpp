/*
 * Checks how three path queries treat links and failed lookups: one answers with a bool or raises
 * a file error, the other two return an optional that is empty on failure. Tests share no state,
 * as each builds its entries in its own temporary directory before asking.
 */
#include "support/files/file_status.h"

#include <string>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

// is_directory follows links.
TEST(IsDirectory, AnswersByTheTypeOfWhatALinkNames) {
    TempDir root;
    fixtures::make_directory(root / "dir");
    fixtures::write_file(root / "file", "x");
    fixtures::make_link(root / "dir", root / "link-to-dir");
    fixtures::make_link(root / "file", root / "link-to-file");
    fixtures::make_link(root / "missing", root / "dangling");
    // A missing name and a path below a regular file (ENOTDIR, not ENOENT) must both give false
    // without raising.
    const struct {
        const char* name;
        bool directory;
    } cases[] = {
        {"dir", true},       {"link-to-dir", true}, {"file", false},       {"link-to-file", false},
        {"dangling", false}, {"missing", false},    {"file/below", false}, {"dir/", true},
    };
    for (const auto& row : cases) EXPECT_EQ(support::is_directory(root / row.name), row.directory) << row.name;
}

TEST(IsDirectory, OtherFailuresAreFileErrors) {
    TempDir root;
    // The relative target resolves to the link itself, so following it ends in ELOOP, which must
    // raise, whereas a dangling link just gives false.
    fixtures::make_link("loop", root / "loop");
    const fixtures::Raised error = raised_by([&] { support::is_directory(root / "loop"); });
    EXPECT_EQ(error.message, "Unable to get file info: '" + root / "loop" + "': Too many levels of symbolic links");
    EXPECT_EQ(error.kind, FileErrorKind::other);
}

// The queries for a check before another call answer none for any failure,
// which that call then meets and reports.
TEST(StatusIfAny, AnyFailureIsNoAnswer) {
    TempDir root;
    fixtures::write_file(root / "file", "x");
    fixtures::make_link("loop", root / "loop");
    // Only "loop" separates the two queries: following it fails, yet the link itself has a status.
    const struct {
        const char* name;
        bool followed;
        bool itself;
    } cases[] = {{"file", true, true}, {"loop", false, true}, {"missing", false, false}, {"file/below", false, false}};
    for (const auto& row : cases) {
        EXPECT_EQ(support::status_ignoring_errors(root / row.name).has_value(), row.followed) << row.name;
        EXPECT_EQ(support::link_status_ignoring_errors(root / row.name).has_value(), row.itself) << row.name;
    }
}

}  // namespace
