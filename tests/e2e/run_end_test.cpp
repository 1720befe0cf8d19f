#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"

namespace {

// Runs calvane in a working directory that is removed just before it starts.
fixtures::RunResult run_in_removed_directory(fixtures::Sink out, fixtures::Sink err) {
    fixtures::TempDir base;
    fixtures::make_directory(base / "gone");
    fixtures::RunOptions options;
    options.working_directory = base / "gone";
    options.wrapper = {"sh", "-c", "rmdir \"$PWD\" && exec \"$@\"", "sh"};
    options.standard_output = out;
    options.standard_error = err;
    return fixtures::run_calvane(options);
}

TEST(RunEnd, MissingWorkingDirectoryEndsTheRunBeforeTheDescriptionLine) {
    const fixtures::RunResult result = run_in_removed_directory(fixtures::Sink::pipe, fixtures::Sink::pipe);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Unhandled exception: Error getting current directory: './': No such file or directory (FileNotFound)\n");
    EXPECT_EQ(result.status, 1);
}

// A "PWD" whose status cannot be read ends the run even though the system
// could tell the working directory.
TEST(RunEnd, PwdBelowADirectoryThatMayNotBeSearched) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root to run as nobody";
    fixtures::TempDir base;
    fixtures::make_directory(base / "open");
    fixtures::make_directory(base / "locked", 0700);
    fixtures::RunOptions options;
    options.working_directory = base / "open";
    options.environment["PWD"] = base / "locked/inner";
    options.user = fixtures::nobody;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unhandled exception: Unable to get file info: '" + base / "locked/inner" +
                              "': Permission denied (AccessDenied)\n");
    EXPECT_EQ(result.status, 1);
}

// The report belongs on standard error alone: with that closed it reaches
// nowhere, not even the terminal that standard output is on.
TEST(RunEnd, ClosedStandardErrorTakesNoReportToTheTerminal) {
    const fixtures::RunResult result = run_in_removed_directory(fixtures::Sink::terminal, fixtures::Sink::closed);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, ReportOnAStandardErrorThatSharesStandardOutput) {
    const fixtures::RunResult result = run_in_removed_directory(fixtures::Sink::pipe, fixtures::Sink::to_stdout);
    EXPECT_EQ(result.out,
              "Unhandled exception: Error getting current directory: './': No such file or directory (FileNotFound)\n");
    EXPECT_EQ(result.status, 1);
}

// With SIGPIPE ignored the refused report is an ordinary failure: the run
// still ends with status 1, not by the signal.
TEST(RunEnd, ReportToABrokenStandardErrorIsLostAndTheStatusIsOne) {
    fixtures::TempDir directory;
    fixtures::RunOptions options;
    options.arguments = {"-x"};
    options.working_directory = directory.path();
    options.standard_error = fixtures::Sink::broken_pipe;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(result.out, fixtures::description_line);
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, SourceThatIsAFileEndsTheRunWhenItsListingIsOpened) {
    fixtures::TempDir base;
    fixtures::write_file(base / "file", "");
    const fixtures::RunResult result = fixtures::run_calvane({"file", "."}, base.path());
    EXPECT_EQ(fixtures::without_summary(result.out), fixtures::description_line);
    EXPECT_EQ(result.err,
              "Unhandled exception: Error opening directory: '" + base / "file" + "': Not a directory (FileError)\n");
    EXPECT_EQ(result.status, 1);
}

TEST(RunEnd, NormalRunEndsWithTheClosingLineAndStatusZero) {
    fixtures::TempDir source;
    fixtures::write_file(source / "1234567890_a", "");
    const fixtures::RunResult result = fixtures::run_calvane({}, source.path());
    ASSERT_GE(result.out.size(), 1u);
    EXPECT_TRUE(result.out.ends_with("\nDone. 1 processed, 0 skipped.\n"));
    EXPECT_EQ(result.status, 0);
}

}  // namespace
