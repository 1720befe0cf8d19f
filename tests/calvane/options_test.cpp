/*
 * Checks how the words of a command line become settings, a help text or an invalid-option error.
 * Most tests are rows of words with one expected outcome; parse folds the three endings into one
 * variant, so that a single equality compares them. The last two tests run in a deleted working
 * directory instead, where expanding a relative word fails and so shows which steps were reached.
 * Expected directories for relative words are built from the current directory, so the rows hold
 * wherever the tests run.
 */
#include "calvane/options.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/files/working_directory.h"
#include "support/option_parser.h"
#include "support/paths.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/help_text.h"
#include "tests/fixtures/raised.h"
#include "tests/fixtures/working_directory.h"

namespace calvane {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// type it prints.
void PrintTo(const Settings& settings, std::ostream* out) {
    *out << "{" << name_of(settings.mode) << ", " << name_of(settings.operation)
         << (settings.verbose ? ", verbose" : "") << (settings.dry_run ? ", dry run" : ", writes") << ", '"
         << settings.source_directory << "' -> '" << settings.target_directory << "'}";
}

// Says only whether the text differs, which keeps a failed row short.
void PrintTo(const HelpInstead& help, std::ostream* out) {
    *out << (help.usage_error ? "help for a usage error" : "help asked for")
         << (help.text == fixtures::help_text ? "" : ", with another text");
}

}  // namespace calvane

namespace {

using calvane::GroupingMode;
using calvane::HelpInstead;
using calvane::Operation;
using calvane::Settings;
using Words = std::vector<std::string>;

// The run ended by the invalid-option error that names this word.
struct InvalidWord {
    std::string word;
    bool operator==(const InvalidWord&) const = default;
};

void PrintTo(const InvalidWord& invalid, std::ostream* out) { *out << "Invalid option: " << invalid.word; }

using Outcome = std::variant<Settings, HelpInstead, InvalidWord>;

const HelpInstead help_asked{fixtures::help_text, false};
const HelpInstead help_for_usage_error{fixtures::help_text, true};

// Parses from the default record whose directories are left empty, so that a
// row's expected record names only what the words changed.
Outcome parse(const Words& words, const Settings& start = {}) {
    try {
        // The parser's variant has no place for an invalid word, so each alternative is converted
        // to the wider Outcome.
        return std::visit([](const auto& parsed) -> Outcome { return parsed; },
                          calvane::parse_command_line(start, words));
    } catch (const support::InvalidOption& error) {
        // Drops the 16 characters of the prefix: "Invalid option: -x" becomes "-x". Other kinds of
        // error are not caught here and fail the test.
        return InvalidWord{error.message().substr(std::string_view("Invalid option: ").size())};
    }
}

struct Row {
    Words words;
    Outcome outcome;
};

void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) EXPECT_EQ(parse(row.words), row.outcome) << ::testing::PrintToString(row.words);
}

// The absolute form expected for a relative word; an empty word stands for the working directory
// itself.
std::string here(const std::string& name) {
    const std::string directory = support::clean_path(support::current_directory());
    return name.empty() ? directory : support::join_path(directory, name);
}

TEST(CommandLine, OptionsActInTheOrderTheyStand) {
    // Within a group the last option wins, and each option changes its own field alone. The last
    // row names the defaults, so it equals an untouched record.
    expect_rows({
        {{}, Settings{}},
        {{"--year"}, Settings{.mode = GroupingMode::year}},
        {{"-d"}, Settings{.mode = GroupingMode::day}},
        {{"-d", "-m"}, Settings{.mode = GroupingMode::month}},
        {{"-m", "--day"}, Settings{.mode = GroupingMode::day}},
        {{"--yes", "-c", "--rename"}, Settings{.operation = Operation::rename, .dry_run = false}},
        {{"-r", "--copy"}, Settings{.operation = Operation::copy}},
        {{"-v", "--verbose"}, Settings{.verbose = true}},
        {{"--month", "--copy"}, Settings{}},
    });
}

// "-y" is short for both "--year" and "--yes"; the first, "--year", keeps it.
TEST(CommandLine, ShortYGroupsByYearAndNeverWrites) {
    expect_rows({
        {{"-y"}, Settings{.mode = GroupingMode::year}},
        {{"--yes", "-y"}, Settings{.mode = GroupingMode::year, .dry_run = false}},
    });
}

TEST(CommandLine, WithoutPositionalWordsTheGivenDirectoriesStay) {
    // The directories are filled in here to show that they survive; "--" alone does not count as a
    // positional word.
    const Settings start{.source_directory = "/start/source", .target_directory = "/start/target"};
    Settings changed = start;
    changed.verbose = true;
    EXPECT_EQ(parse({}, start), Outcome{start});
    EXPECT_EQ(parse({"-v", "--"}, start), Outcome{changed});
}

TEST(CommandLine, PositionalWordsSetTheDirectories) {
    // A single word sets both directories, and options may stand between two words. Cleaning a
    // path keeps its trailing slash: "/a/./b//c/../" becomes "/a/b/".
    expect_rows({
        {{"/a/./b//c/../"}, Settings{.source_directory = "/a/b/", .target_directory = "/a/b/"}},
        {{"/a", "/b"}, Settings{.source_directory = "/a", .target_directory = "/b"}},
        {{"/a", "--yes", "/b", "-v"},
         Settings{.verbose = true, .dry_run = false, .source_directory = "/a", .target_directory = "/b"}},
        {{"-"}, Settings{.source_directory = here("-"), .target_directory = here("-")}},
        {{""}, Settings{.source_directory = here(""), .target_directory = here("")}},
        {{"-", "", "--"}, Settings{.source_directory = here("-"), .target_directory = here("")}},
        {{"rel/x", "/b"}, Settings{.source_directory = here("rel/x"), .target_directory = "/b"}},
    });
}

// After "--" every word is a directory, even one that looks like an option.
TEST(CommandLine, WordsAfterTheEndMarkerAreDirectories) {
    expect_rows({
        {{"--", "-h"}, Settings{.source_directory = here("-h"), .target_directory = here("-h")}},
        {{"a", "--", "b"}, Settings{.source_directory = here("a"), .target_directory = here("b")}},
        {{"--", "a", "b"}, Settings{.source_directory = here("a"), .target_directory = here("b")}},
        {{"-v", "--", "/a", "-v"}, Settings{.verbose = true, .source_directory = "/a", .target_directory = here("-v")}},
        {{"--yes", "--", "--rename", "-x"},
         Settings{.dry_run = false, .source_directory = here("--rename"), .target_directory = here("-x")}},
        // A second "--" is a directory of that name.
        {{"--", "--"}, Settings{.source_directory = here("--"), .target_directory = here("--")}},
        {{"/a", "--", "--"}, Settings{.source_directory = "/a", .target_directory = here("--")}},
        {{"--", "-", ""}, Settings{.source_directory = here("-"), .target_directory = here("")}},
    });
}

TEST(CommandLine, HelpEndsTheParseWhereItStands) {
    // Help wins over an invalid word or a third directory, even one that stands before it. It must
    // come before "--", though, since after that "-h" is a directory.
    expect_rows({
        {{"-h"}, help_asked},
        {{"--help"}, help_asked},
        {{"-v", "--help", "-r", "/a"}, help_asked},
        {{"-x", "-h"}, help_asked},
        {{"/a", "/b", "/c", "-h"}, help_asked},
        {{"-h", "--", "/a", "/b", "/c"}, help_asked},
    });
}

// Three or more directories, counted before and after "--" alike.
TEST(CommandLine, MoreThanTwoDirectoriesAreAUsageError) {
    // In the last row the misspelt option is counted as a third directory, so help is shown rather
    // than an error naming the word.
    expect_rows({
        {{"/a", "/b", "/c"}, help_for_usage_error},
        {{"/a", "/b", "/c", "--", "/d"}, help_for_usage_error},
        {{"/a", "/b", "--", "/c"}, help_for_usage_error},
        {{"/a", "--", "/b", "/c"}, help_for_usage_error},
        {{"--", "/a", "/b", "/c"}, help_for_usage_error},
        {{"--", "-h", "/a", "/b"}, help_for_usage_error},
        {{"--yes", "--renam", "/a", "/b"}, help_for_usage_error},
    });
}

// Words that look like options but are not taken count as positional words.
TEST(CommandLine, InvalidOptions) {
    // Short options cannot be bundled, options take no value, and letter case matters.
    const Words invalid_words = {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES", "-x"};
    std::vector<Row> rows;
    // The outcome depends on the count. With at most one directory beside it the word is reported;
    // with two it makes three positional words and gives help. After "--" it is a plain directory,
    // and being alone it sets both.
    for (const std::string& word : invalid_words) {
        rows.push_back({{word}, InvalidWord{word}});
        rows.push_back({{word, "/a"}, InvalidWord{word}});
        rows.push_back({{"/a", word}, InvalidWord{word}});
        rows.push_back({{word, "--", "/a"}, InvalidWord{word}});
        rows.push_back({{"/a", word, "/b"}, help_for_usage_error});
        rows.push_back({{word, "/a", "/b", "--"}, help_for_usage_error});
        rows.push_back({{"--", word}, Settings{.source_directory = here(word), .target_directory = here(word)}});
    }
    // Of several invalid words the first is reported, and words after "--" are never invalid.
    rows.push_back({{"-q", "-z"}, InvalidWord{"-q"}});
    rows.push_back({{"-q", "--", "-z"}, InvalidWord{"-q"}});
    rows.push_back({{"--bogus", "--", "-h"}, InvalidWord{"--bogus"}});
    expect_rows(rows);
}

// Run in a working directory that is gone, where expanding any directory
// fails: that shows whether the words were expanded.
class GoneWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string gone = scratch_ / "gone";
        fixtures::make_directory(gone);
        // The process has to enter the directory before removing it. PWD is then set to the same
        // path, so it does not name an existing directory either. A failed assertion here keeps
        // the test body from running.
        ASSERT_EQ(::chdir(gone.c_str()), 0);
        ASSERT_EQ(::rmdir(gone.c_str()), 0);
        ::setenv("PWD", gone.c_str(), 1);
    }

    // Calls the parser directly, because the expected error is not the invalid-option one that
    // parse turns into a value.
    static std::string raised_by_parse(const Words& words) {
        return fixtures::raised_by([&] { calvane::parse_command_line({}, words); }).message;
    }

private:
    // The order of the two members matters: saved_ is built before SetUp changes the directory and
    // destroyed before scratch_ is.
    fixtures::TempDir scratch_;
    const fixtures::SavedWorkingDirectory saved_;
};

// The directories are set before the invalid word ends the run, so a failed
// expansion is what the run reports.
TEST_F(GoneWorkingDirectory, DirectoriesAreExpandedBeforeTheInvalidWordIsReported) {
    const std::string failure = "Error getting current directory: './': No such file or directory";
    // Each list has a relative word to expand. The last holds no invalid word at all, so the
    // failure there comes from the expansion alone.
    for (const Words& words : {Words{"/a", "-x"}, Words{"-x"}, Words{"-x", "--", "/b"}, Words{"--", "-h"}})
        EXPECT_EQ(raised_by_parse(words), failure) << ::testing::PrintToString(words);
}

// Neither "-h" nor three directories expand a word or report an invalid one.
TEST_F(GoneWorkingDirectory, HelpExpandsNothing) {
    // A relative word stands in the first two lists, so expanding it would raise an error instead
    // of giving help. The third has no positional word, and its directories stay empty.
    EXPECT_EQ(parse({"/a", "-x", "-h", "/b"}), Outcome{help_asked});
    EXPECT_EQ(parse({"/a", "-x", "/b"}), Outcome{help_for_usage_error});
    EXPECT_EQ(parse({"-v", "--"}), Outcome{Settings{.verbose = true}});
}

}  // namespace
