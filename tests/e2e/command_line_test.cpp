/*
 * Runs the calvane binary with different command lines and checks both output streams and the exit
 * status. A command line ends in one of three ways: the help text with status 0, an invalid option
 * report with status 1, or a walk of the named directory. Help wins when "-h" or "--help" stands
 * before any "--", or when more than two positional words do, with invalid words counted among
 * them. Otherwise the first invalid word is reported. Words after "--" are ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/binary_run.h"

namespace {

using Words = std::vector<std::string>;

// A reference instead of a copy, so the string is not read while static objects are still being
// initialised.
const std::string& description = fixtures::description_line;

const std::string help_text =
    "Usage: calvane [options] <source directory> <target directory>\n"
    "    -h, --help                       Show this help\n"
    "    -y, --year                       Group by year\n"
    "    -m, --month                      Group by month (default)\n"
    "    -d, --day                        Group by day\n"
    "    -y, --yes                        Write to disk\n"
    "    -c, --copy                       Copy files (default)\n"
    "    -r, --rename                     Move files\n"
    "    -v, --verbose                    Verbose\n";

TEST(CommandLine, HelpTextBytesAndStatusZero) {
    fixtures::TempDir directory;
    // Invalid words do not get in the way of help, whether they stand before or after "-h". In the
    // last row "a", "--YES" and "b" already make three words before the "--", so "c" does not
    // matter.
    std::vector<Words> command_lines = {
        {"-h"},
        {"--help"},
        {"-v", "-h", "--bogus"},
        {"--bogus", "-h"},
        {"a", "b", "c"},
        {"a", "b", "c", "-h"},
        {"-yv", "a", "-y="},
        {"a", "--YES", "b", "--", "c"},
    };
    // An invalid word with two directories makes three positional words.
    for (const std::string word : {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES"})
        command_lines.push_back({"a", word, "b"});
    for (const Words& words : command_lines) {
        const fixtures::RunResult result = fixtures::run_calvane(words, directory.path());
        EXPECT_EQ(result.out, description + help_text) << ::testing::PrintToString(words);
        EXPECT_EQ(result.err, "") << ::testing::PrintToString(words);
        EXPECT_EQ(result.status, 0) << ::testing::PrintToString(words);
    }
    // No directory named by the words was made or touched.
    EXPECT_EQ(fixtures::list_directory(directory.path()), Words{});
}

// The report's first line names the word and the kind; any further lines are frames.
void expect_invalid_option_report(const fixtures::RunResult& result, const std::string& word, const Words& words) {
    const std::string first_line = "Unhandled exception: Invalid option: " + word + " (InvalidOption)\n";
    // Only the description reaches standard output, so it is printed before the options are judged
    // and no help text follows.
    EXPECT_EQ(result.out, description) << ::testing::PrintToString(words);
    ASSERT_TRUE(result.err.starts_with(first_line)) << result.err;
    // The loop below relies on this. If the last line had no break, find would return npos, npos +
    // 1 would wrap to 0, and the loop would start over without end.
    ASSERT_TRUE(result.err.ends_with("\n")) << result.err;
    // Begins just past the first line and jumps from break to break; a report without frames skips
    // the loop.
    for (std::size_t line = first_line.size(); line < result.err.size(); line = result.err.find('\n', line) + 1)
        EXPECT_EQ(result.err.compare(line, 7, "  from "), 0) << result.err;
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(words);
}

TEST(CommandLine, InvalidOptionEndsTheRunWithItsReport) {
    fixtures::TempDir directory;
    fixtures::make_directory(directory / "dir");
    // These are words that lead to help when two directories surround them. Here at most two words
    // stand before any "--", so each is reported instead; the "x" after "--" does not make a
    // third.
    for (const std::string word : {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES", "-x"}) {
        for (const Words& words :
             {Words{word}, Words{word, "dir"}, Words{"dir", word}, Words{"dir", word, "--", "x"}}) {
            expect_invalid_option_report(fixtures::run_calvane(words, directory.path()), word, words);
        }
    }
    // With two invalid words the report names the first.
    expect_invalid_option_report(fixtures::run_calvane({"-q", "-z"}, directory.path()), "-q", {"-q", "-z"});
}

// A run that goes on past the command line walks the directory the words name.
void expect_walk_of_one_skipped_entry(const fixtures::RunResult& result, const Words& words) {
    EXPECT_TRUE(result.out.starts_with(description)) << result.out;
    // The single entry has no timestamp in its name, so it is skipped, and a skipped entry leaves
    // the status at 0.
    EXPECT_TRUE(result.out.ends_with("\nDone. 0 processed, 1 skipped.\n")) << ::testing::PrintToString(words);
    EXPECT_EQ(result.out.find("Usage:"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "") << ::testing::PrintToString(words);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(words);
}

TEST(CommandLine, DashAloneAndTheEmptyWordAreDirectories) {
    fixtures::TempDir directory;
    fixtures::make_directory(directory / "-");
    // The only entry the walks are meant to find. Its name holds no digits, so no run here has
    // anything to copy.
    fixtures::write_file(directory / "-/no-timestamp", "x");
    // Run beside "-": the word names it.
    for (const Words& words : {Words{"-"}, Words{"-", "-"}, Words{"-", "--", "-x", "a", "b"}})
        expect_walk_of_one_skipped_entry(fixtures::run_calvane(words, directory.path()), words);
    // Run inside "-": the empty word, and no word at all, name the current directory.
    for (const Words& words : {Words{""}, Words{"", ""}, Words{"--", "-h"}, Words{"--", "-", "-x"}})
        expect_walk_of_one_skipped_entry(fixtures::run_calvane(words, directory / "-"), words);
}

}  // namespace
