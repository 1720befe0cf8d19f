/*
 * Pins down the exact text and fields of errors built from an operation, an error number and up to
 * two paths. A FileError quotes its paths and escapes them in the message, while io_error puts the
 * path in parentheses as it came; both end with the text that error_text gives for the number. The
 * kind of a FileError matches what file_error_kind gives for its number.
 */
#include "support/errors.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(FileError, OnePathFormEscapesThePath) {
    // The path holds a real newline: the message shows it as a backslash and an n, while path()
    // gives the raw byte back.
    const support::FileError error("Unable to create directory", EEXIST, "/t/a\nb");
    EXPECT_EQ(error.message(), "Unable to create directory: '/t/a\\nb': File exists");
    EXPECT_EQ(error.kind(), support::FileErrorKind::already_exists);
    EXPECT_EQ(error.path(), "/t/a\nb");
    EXPECT_FALSE(error.second_path());
    EXPECT_EQ(error.error_number(), EEXIST);
}

TEST(FileError, TwoPathForm) {
    const support::FileError error("Error renaming file", ENOENT, "/s/\"x\"", "/t/#{y}");
    EXPECT_EQ(error.message(), "Error renaming file: '/s/\\\"x\\\"' -> '/t/\\#{y}': No such file or directory");
    EXPECT_EQ(error.kind(), support::FileErrorKind::not_found);
    EXPECT_EQ(error.second_path(), "/t/#{y}");
}

TEST(FileError, IsAnIOError) {
    // The catch by base reference must take the error with its full message; the return keeps a
    // caught error from reaching FAIL.
    try {
        throw support::FileError("Unable to create directory", ENOTDIR, "/t/2009");
    } catch (const support::IOError& error) {
        EXPECT_EQ(error.message(), "Unable to create directory: '/t/2009': Not a directory");
        return;
    }
    FAIL() << "not caught as an input/output error";
}

TEST(FileError, KindByErrorNumber) {
    // EPERM is other although EACCES is access_denied: the two stay apart.
    const std::pair<int, support::FileErrorKind> kinds[] = {
        {ENOENT, support::FileErrorKind::not_found},     {EEXIST, support::FileErrorKind::already_exists},
        {EACCES, support::FileErrorKind::access_denied}, {ENOEXEC, support::FileErrorKind::bad_executable},
        {EPERM, support::FileErrorKind::other},          {ENOTDIR, support::FileErrorKind::other},
        {EXDEV, support::FileErrorKind::other},          {ENOSPC, support::FileErrorKind::other},
    };
    for (const auto& [number, kind] : kinds) {
        EXPECT_EQ(support::file_error_kind(number), kind) << number;
        EXPECT_EQ(support::FileError("op", number, "p").kind(), kind) << number;
    }
}

TEST(IOError, ParenthesisedFormKeepsThePathAsOpened) {
    const support::IOError error = support::io_error("read", EIO, "/s/a\nb");
    EXPECT_EQ(error.message(), "read (/s/a\nb): Input/output error");
    EXPECT_EQ(error.error_number(), EIO);
}

TEST(IOError, PlainForm) {
    EXPECT_EQ(support::io_error("Unable to get info", EBADF).message(), "Unable to get info: Bad file descriptor");
}

TEST(ErrorText, SystemTexts) {
    EXPECT_EQ(support::error_text(ENOENT), "No such file or directory");
    EXPECT_EQ(support::error_text(EEXIST), "File exists");
    EXPECT_EQ(support::error_text(EACCES), "Permission denied");
}

TEST(ErrorText, NumberWithoutTextGivesQuestionMarks) {
    EXPECT_EQ(support::error_text(123456), "(\?\?\?)");
    EXPECT_EQ(support::FileError("Error deleting file", 123456, "/x").message(), "Error deleting file: '/x': (\?\?\?)");
    EXPECT_EQ(support::io_error("write", -1, "/x").message(), "write (/x): (\?\?\?)");
}

}  // namespace
