#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"

namespace {

using Words = std::vector<std::string>;

// Root passes every access(2) test; the permission cases run as nobody.
fixtures::RunResult run_as_nobody(const Words& words, const std::string& working_directory) {
    fixtures::RunOptions options;
    options.arguments = words;
    options.working_directory = working_directory;
    options.user = fixtures::nobody;
    return fixtures::run_calvane(options);
}

const std::string& description = fixtures::description_line;

// The description line, the settings summary, then the check's message as
// the last line.
void expect_stopped_with(const fixtures::RunResult& result, const std::string& line, const Words& words) {
    const std::string context = ::testing::PrintToString(words) + "\n" + result.out;
    EXPECT_EQ(fixtures::without_summary(result.out), description + line + "\n") << context;
    EXPECT_NE(fixtures::without_summary(result.out), result.out) << "no summary before the message\n" << context;
    EXPECT_EQ(result.err, "") << context;
    EXPECT_EQ(result.status, 1) << context;
}

// Directories that nobody may read and write, or not, side by side.
class AccessCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root to run as another user";
        fixtures::make_directory(base / "readable", 0755);
        fixtures::make_directory(base / "writable", 0777);
        fixtures::make_directory(base / "unreadable", 0333);
        fixtures::write_file(base / "file", "not a directory", 0666);
    }

    fixtures::TempDir base;
};

TEST_F(AccessCheck, FailedTestPrintsThePathAndEndsWithStatusOne) {
    struct Row {
        Words words;
        std::string line;
    };
    const std::string at = base.path() + "/";
    const Row rows[] = {
        {{"missing", "writable"}, at + "missing is not readable."},
        // The target is not tested once the source failed.
        {{"missing", "also-missing"}, at + "missing is not readable."},
        {{"unreadable", "writable"}, at + "unreadable is not readable."},
        {{"readable", "readable"}, at + "readable is not writable."},
        {{"--yes", "readable", "missing"}, at + "missing is not writable."},
        // One word names both directories: readable, but not writable.
        {{"readable/x/../"}, at + "readable/ is not writable."},
        // A trailing "/" asks for a directory.
        {{"file/", "writable"}, at + "file/ is not readable."},
        {{"writable", "file/"}, at + "file/ is not writable."},
    };
    for (const Row& row : rows) expect_stopped_with(run_as_nobody(row.words, base.path()), row.line, row.words);
}

TEST_F(AccessCheck, PassingTestsLeadToTheWalk) {
    const fixtures::RunResult result = run_as_nobody({"unreadable/..//readable", "writable"}, base.path());
    EXPECT_TRUE(result.out.ends_with("\nDone. 0 processed, 0 skipped.\n")) << result.out;
    EXPECT_EQ(result.out.find(" is not "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Only access is tested: a regular file passes, and the walk then fails to open it.
TEST_F(AccessCheck, ReadableRegularFilePassesAndFailsAtTheWalk) {
    const fixtures::RunResult result = run_as_nobody({"file", "writable"}, base.path());
    EXPECT_EQ(result.out.find(" is not "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Done."), std::string::npos) << result.out;
    EXPECT_TRUE(result.err.starts_with("Unhandled exception: Error opening directory: '" + base / "file" +
                                       "': Not a directory ("))
        << result.err;
    EXPECT_EQ(result.status, 1);
}

TEST_F(AccessCheck, PathIsBoldWithColourOn) {
    fixtures::RunOptions options;
    options.arguments = {"missing", "writable"};
    options.working_directory = base.path();
    options.standard_output = fixtures::Sink::terminal;
    options.standard_error = fixtures::Sink::terminal;
    options.environment["TERM"] = "xterm";
    // Root fails the read test of a path that does not exist all the same.
    const fixtures::RunResult result = fixtures::run_calvane(options);
    expect_stopped_with(result, "\x1b[1m" + base / "missing" + "\x1b[0m is not readable.", options.arguments);
}

// A small tmpfs mounted read-only: even root may not write there, and the test does not depend on dry run.
TEST_F(AccessCheck, ReadOnlyFileSystemIsNotWritable) {
    fixtures::make_directory(base / "read-only", 0777);
    const fixtures::SmallDisk mount(base / "read-only", "1m", fixtures::Mount::read_only);
    for (const Words& words : {Words{"readable", "read-only"}, Words{"--yes", "readable", "read-only"}}) {
        expect_stopped_with(fixtures::run_calvane(words, base.path()), base / "read-only" + " is not writable.", words);
        expect_stopped_with(run_as_nobody(words, base.path()), base / "read-only" + " is not writable.", words);
    }
}

}  // namespace
