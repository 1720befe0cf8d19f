#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

// Runs calvane in a working directory that is removed just before it starts.
e2e::RunResult run_in_removed_directory(e2e::Sink out, e2e::Sink err) {
    e2e::TempDir base;
    e2e::make_directory(base / "gone");
    e2e::RunOptions options;
    options.working_directory = base / "gone";
    options.wrapper = {"sh", "-c", "rmdir \"$PWD\" && exec \"$@\"", "sh"};
    options.standard_output = out;
    options.standard_error = err;
    return e2e::run_calvane(options);
}

TEST(RunEnd, MissingWorkingDirectoryEndsTheRunBeforeTheDescriptionLine) {
    const e2e::RunResult result = run_in_removed_directory(e2e::Sink::pipe, e2e::Sink::pipe);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Unhandled exception: Error getting current directory: './': No such file or directory (FileNotFound)\n");
    EXPECT_EQ(result.status, 1);
}

// A "PWD" whose status cannot be read ends the run even though the system
// could tell the working directory.
TEST(RunEnd, PwdBelowADirectoryThatMayNotBeSearched) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to run as nobody";
    e2e::TempDir base;
    e2e::make_directory(base / "open");
    e2e::make_directory(base / "locked", 0700);
    e2e::RunOptions options;
    options.working_directory = base / "open";
    options.environment["PWD"] = base / "locked/inner";
    options.user = e2e::nobody;
    const e2e::RunResult result = e2e::run_calvane(options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unhandled exception: Unable to get file info: '" + base / "locked/inner" +
                              "': Permission denied (AccessDenied)\n");
    EXPECT_EQ(result.status, 1);
}

// The report belongs on standard error alone: with that closed it reaches
// nowhere, not even the terminal that standard output is on.
TEST(RunEnd, ClosedStandardErrorTakesNoReportToTheTerminal) {
    const e2e::RunResult result = run_in_removed_directory(e2e::Sink::terminal, e2e::Sink::closed);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, ReportOnAStandardErrorThatSharesStandardOutput) {
    const e2e::RunResult result = run_in_removed_directory(e2e::Sink::pipe, e2e::Sink::to_stdout);
    EXPECT_EQ(result.out,
              "Unhandled exception: Error getting current directory: './': No such file or directory (FileNotFound)\n");
    EXPECT_EQ(result.status, 1);
}

// With SIGPIPE ignored the refused report is an ordinary failure: the run
// still ends with status 1, not by the signal.
TEST(RunEnd, ReportToABrokenStandardErrorIsLostAndTheStatusIsOne) {
    e2e::TempDir directory;
    e2e::RunOptions options;
    options.arguments = {"-x"};
    options.working_directory = directory.path();
    options.standard_error = e2e::Sink::broken_pipe;
    const e2e::RunResult result = e2e::run_calvane(options);
    EXPECT_EQ(result.out, "Move files to directories based on their names leading timestamp, e.g. <1234567890_*>.\n");
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, SourceThatIsAFileEndsTheRunWhenItsListingIsOpened) {
    e2e::TempDir base;
    e2e::write_file(base / "file", "");
    const e2e::RunResult result = e2e::run_calvane({"file", "."}, base.path());
    EXPECT_EQ(e2e::without_summary(result.out),
              "Move files to directories based on their names leading timestamp, e.g. <1234567890_*>.\n");
    EXPECT_EQ(result.err, "Unhandled exception: Error opening directory: '" + base / "file" + "': Not a directory (FileError)\n");
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, NormalRunEndsWithTheClosingLineAndStatusZero) {
    e2e::TempDir source;
    e2e::write_file(source / "1234567890_a", "");
    const e2e::RunResult result = e2e::run_calvane({}, source.path());
    ASSERT_GE(result.out.size(), 1u);
    EXPECT_TRUE(result.out.ends_with("\nDone. 1 processed, 0 skipped.\n"));
    EXPECT_EQ(result.status, 0);
}

}  // namespace
