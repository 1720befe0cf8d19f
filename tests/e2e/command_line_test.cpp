#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/help_text.h"

namespace {

using Words = std::vector<std::string>;

const std::string& description = fixtures::description_line;
const std::string help_output = description + fixtures::help_text + "\n";

// The help text alone follows the description line: no summary, no error,
// and no directory named by the words is made or touched.
void expect_help(const Words& words, int status) {
    fixtures::TempDir directory;
    const fixtures::RunResult result = fixtures::run_calvane(words, directory.path());
    EXPECT_EQ(result.out, help_output) << ::testing::PrintToString(words);
    EXPECT_EQ(result.err, "") << ::testing::PrintToString(words);
    EXPECT_EQ(result.status, status) << ::testing::PrintToString(words);
    EXPECT_EQ(fixtures::list_directory(directory.path()), Words{}) << ::testing::PrintToString(words);
}

TEST(CommandLine, HelpAskedForEndsWithStatusZero) {
    for (const Words& words : std::vector<Words>{
             {"-h"},
             {"--help"},
             {"-v", "-h", "--bogus"},
             {"--bogus", "-h"},
             {"a", "b", "c", "-h"},
             {"-h", "--", "a", "b", "c"},
         })
        expect_help(words, 0);
}

// Nothing was copied or moved, so the run fails.
TEST(CommandLine, MoreThanTwoDirectoriesPrintTheHelpAndEndWithStatusOne) {
    std::vector<Words> command_lines = {
        {"a", "b", "c"},
        {"-yv", "a", "-y="},
        {"--yes", "--renam", "src", "dst"},
        {"--yes", "-r", "src", "dst", "extra"},
        {"a", "--YES", "b", "--", "c"},
        {"a", "b", "--", "c"},
        {"a", "--", "b", "c"},
        {"--", "a", "b", "c"},
        {"--", "-h", "a", "b"},
    };
    // An invalid word with two directories makes three positional words.
    for (const std::string word : {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES"})
        command_lines.push_back({"a", word, "b"});
    for (const Words& words : command_lines) expect_help(words, 1);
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
    for (const std::string word : {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES", "-x"}) {
        for (const Words& words : {Words{word}, Words{word, "dir"}, Words{"dir", word}, Words{word, "--", "dir"}})
            expect_invalid_option_report(fixtures::run_calvane(words, directory.path()), word, words);
    }
    for (const Words& words : {Words{"-q", "-z"}, Words{"-q", "--", "-z"}})
        expect_invalid_option_report(fixtures::run_calvane(words, directory.path()), "-q", words);
    expect_invalid_option_report(fixtures::run_calvane({"--bogus", "--", "-h"}, directory.path()), "--bogus",
                                 {"--bogus", "--", "-h"});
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
    fixtures::write_file(directory / "-/no-timestamp", "x");
    // Run beside "-": the word names it.
    for (const Words& words : {Words{"-"}, Words{"-", "-"}, Words{"-", "--", "-"}, Words{"--", "-"}})
        expect_walk_of_one_skipped_entry(fixtures::run_calvane(words, directory.path()), words);
    // Run inside "-": the empty word, and no word at all, name the current directory.
    for (const Words& words : {Words{""}, Words{"", ""}, Words{"--"}, Words{"--", ""}, Words{"-v", "--", "", ""}})
        expect_walk_of_one_skipped_entry(fixtures::run_calvane(words, directory / "-"), words);
}

// After "--" every word is a directory, even one that looks like an option;
// a verbose dry run shows which directories the words named.
TEST(CommandLine, WordsAfterTheEndMarkerAreDirectories) {
    const fixtures::TempDir base;
    const std::string entry = "1234567890_x";
    const std::string directories[] = {"a", "b", "-h", "-v", "--", "--yes"};
    for (const std::string& name : directories) {
        fixtures::make_directory(base / name);
        fixtures::write_file(base / name + "/" + entry, name);
    }
    const auto filed = [&](const std::string& source, const std::string& target) {
        return description + base / source + "/" + entry + " -> " + base / target + "/2009/2/" + entry +
               "\n\nDone. 1 processed, 0 skipped.\n";
    };
    struct Row {
        Words words;
        std::string out;
    };
    const Row rows[] = {
        {{"-v", "--", "-h"}, filed("-h", "-h")},
        {{"-v", "a", "--", "b"}, filed("a", "b")},
        {{"-v", "--", "a", "b"}, filed("a", "b")},
        {{"-v", "--", "a", "-v"}, filed("a", "-v")},
        {{"-v", "--", "--"}, filed("--", "--")},
        {{"-v", "a", "--", "--"}, filed("a", "--")},
        {{"-v", "--", "--yes", "-h"}, filed("--yes", "-h")},
        // Not verbose: "-v" after "--" is the source directory.
        {{"--", "-v", "b"}, description + ".\nDone. 1 processed, 0 skipped.\n"},
    };
    for (const Row& row : rows) {
        const fixtures::RunResult result = fixtures::run_calvane(row.words, base.path());
        EXPECT_EQ(fixtures::without_summary(result.out), row.out) << ::testing::PrintToString(row.words);
        EXPECT_EQ(result.err, "") << ::testing::PrintToString(row.words);
        EXPECT_EQ(result.status, 0) << ::testing::PrintToString(row.words);
    }
    // A dry run: every directory holds its one entry and nothing else.
    for (const std::string& name : directories) EXPECT_EQ(fixtures::paths_below(base / name), Words{entry}) << name;
}

// The everyday "--" before the two directories: the entries of the named
// source move into the named target, and the working directory stays as it was.
TEST(CommandLine, MoveWithEndMarkerFilesTheNamedDirectories) {
    for (const auto& [source, target] :
         {std::pair<std::string, std::string>{"photos", "sorted"}, {"-photos", "-sorted"}}) {
        const fixtures::TempDir base;
        const std::string work = base / "work";
        for (const std::string& directory : {work, base / source, base / target}) fixtures::make_directory(directory);
        fixtures::write_file(work + "/1234567890_here", "stays");
        fixtures::write_file(base / source + "/1234567890_a", "first");
        fixtures::write_file(base / source + "/1300000000_b", "second");
        fixtures::write_file(base / source + "/no-timestamp", "skipped");

        const Words words = {"--yes", "--rename", "--", "../" + source, "../" + target};
        const fixtures::RunResult result = fixtures::run_calvane(words, work);
        EXPECT_EQ(fixtures::without_summary(result.out), description + "..\nDone. 2 processed, 1 skipped.\n")
            << ::testing::PrintToString(words);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(fixtures::paths_below(base / source), Words{"no-timestamp"});
        EXPECT_EQ(fixtures::paths_below(base / target),
                  (Words{"2009", "2009/2", "2009/2/1234567890_a", "2011", "2011/3", "2011/3/1300000000_b"}));
        EXPECT_TRUE(fixtures::holds(base / target + "/2009/2/1234567890_a", "first"));
        EXPECT_TRUE(fixtures::holds(base / target + "/2011/3/1300000000_b", "second"));
        EXPECT_EQ(fixtures::paths_below(work), Words{"1234567890_here"});
        EXPECT_TRUE(fixtures::holds(work + "/1234567890_here", "stays"));
    }
}

}  // namespace
