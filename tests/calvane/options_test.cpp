#include "calvane/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/option_parser.h"
#include "support/files/working_directory.h"
#include "support/paths.h"
#include "support/run_end.h"

namespace {

using calvane::GroupingMode;
using calvane::Operation;
using Words = std::vector<std::string>;

enum class End { parsed, help, invalid_option };

// What a command line leaves behind: how the parse ended and the settings then.
struct Expected {
    End end = End::parsed;
    std::string invalid_word = "";
    GroupingMode mode = GroupingMode::month;
    Operation operation = Operation::copy;
    bool verbose = false;
    bool dry_run = true;
    std::string source = "/start";
    std::string target = "/start";
};

struct Row {
    Words words;
    Expected expected;
};

calvane::Settings starting_settings() {
    calvane::Settings settings;
    settings.source_directory = "/start";
    settings.target_directory = "/start";
    return settings;
}

Expected parse(const Words& words) {
    calvane::Settings settings = starting_settings();
    Expected outcome;
    try {
        calvane::parse_command_line(settings, words);
    } catch (const support::RunExit& request) {
        EXPECT_EQ(request.status, 0) << ::testing::PrintToString(words);
        outcome.end = End::help;
    } catch (const support::InvalidOption& error) {
        outcome.end = End::invalid_option;
        outcome.invalid_word = error.message().substr(std::string("Invalid option: ").size());
    }
    outcome.mode = settings.mode;
    outcome.operation = settings.operation;
    outcome.verbose = settings.verbose;
    outcome.dry_run = settings.dry_run;
    outcome.source = settings.source_directory;
    outcome.target = settings.target_directory;
    return outcome;
}

void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const Expected got = parse(row.words);
        const std::string words = ::testing::PrintToString(row.words);
        EXPECT_EQ(got.end, row.expected.end) << words;
        EXPECT_EQ(got.invalid_word, row.expected.invalid_word) << words;
        EXPECT_EQ(got.mode, row.expected.mode) << words;
        EXPECT_EQ(got.operation, row.expected.operation) << words;
        EXPECT_EQ(got.verbose, row.expected.verbose) << words;
        EXPECT_EQ(got.dry_run, row.expected.dry_run) << words;
        EXPECT_EQ(got.source, row.expected.source) << words;
        EXPECT_EQ(got.target, row.expected.target) << words;
    }
}

std::string here(const std::string& name) {
    const std::string directory = support::clean_path(support::current_directory());
    return name.empty() ? directory : support::join_path(directory, name);
}

TEST(CommandLine, OptionsActInTheOrderTheyStand) {
    expect_rows({
        {{}, {}},
        {{"--year"}, {.mode = GroupingMode::year}},
        {{"-d"}, {.mode = GroupingMode::day}},
        {{"-d", "-m"}, {.mode = GroupingMode::month}},
        {{"-m", "--day"}, {.mode = GroupingMode::day}},
        {{"--yes", "-c", "--rename"}, {.operation = Operation::rename, .dry_run = false}},
        {{"-r", "--copy"}, {.operation = Operation::copy}},
        {{"-v", "--verbose"}, {.verbose = true}},
        {{"--month", "--copy"}, {}},
    });
}

// "-y" is short for both "--year" and "--yes"; the first, "--year", keeps it.
TEST(CommandLine, ShortYGroupsByYearAndNeverWrites) {
    expect_rows({
        {{"-y"}, {.mode = GroupingMode::year}},
        {{"--yes", "-y"}, {.mode = GroupingMode::year, .dry_run = false}},
    });
}

TEST(CommandLine, PositionalWordsSetTheDirectories) {
    expect_rows({
        {{"/a/./b//c/../"}, {.source = "/a/b/", .target = "/a/b/"}},
        {{"/a", "/b"}, {.source = "/a", .target = "/b"}},
        {{"/a", "--yes", "/b", "-v"}, {.verbose = true, .dry_run = false, .source = "/a", .target = "/b"}},
        {{"-"}, {.source = here("-"), .target = here("-")}},
        {{""}, {.source = here(""), .target = here("")}},
        {{"-", "", "--"}, {.source = here("-"), .target = here("")}},
        {{"rel/x", "/b"}, {.source = here("rel/x"), .target = "/b"}},
    });
}

TEST(CommandLine, WordsAfterTheEndMarkerAreIgnored) {
    expect_rows({
        {{"--", "-h"}, {}},
        {{"--", "--yes", "/a", "-x"}, {}},
        {{"/a", "--", "/b", "/c", "--", "-v"}, {.source = "/a", .target = "/a"}},
        {{"/a", "/b", "--", "/c"}, {.source = "/a", .target = "/b"}},
    });
}

TEST(CommandLine, HelpEndsTheParseWhereItStands) {
    expect_rows({
        {{"-h"}, {.end = End::help}},
        {{"-v", "--help", "-r", "/a"}, {.end = End::help, .verbose = true}},
        {{"-x", "-h"}, {.end = End::help}},
        {{"/a", "/b", "/c", "-h"}, {.end = End::help}},
        {{"/a", "/b", "/c"}, {.end = End::help}},
        {{"/a", "/b", "/c", "--", "/d"}, {.end = End::help}},
    });
}

// Words that look like options but are not taken count as positional words.
TEST(CommandLine, InvalidOptions) {
    const Words invalid_words = {"-yv", "--yes=", "--year=x", "-y=", "---y", "- y", "--YES", "-x"};
    std::vector<Row> rows;
    for (const std::string& word : invalid_words) {
        const Expected invalid = {.end = End::invalid_option, .invalid_word = word};
        Expected alone = invalid;
        alone.source = alone.target = here(word);
        Expected before = invalid;
        before.source = here(word);
        before.target = "/a";
        Expected after = invalid;
        after.source = "/a";
        after.target = here(word);
        rows.push_back({{word}, alone});
        rows.push_back({{word, "/a"}, before});
        rows.push_back({{"/a", word}, after});
        rows.push_back({{"/a", word, "/b"}, {.end = End::help}});
        rows.push_back({{word, "/a", "/b", "--"}, {.end = End::help}});
    }
    rows.push_back(
        {{"-q", "-z"}, {.end = End::invalid_option, .invalid_word = "-q", .source = here("-q"), .target = here("-z")}});
    rows.push_back({{"-q", "--", "-z"},
                    {.end = End::invalid_option, .invalid_word = "-q", .source = here("-q"), .target = here("-q")}});
    expect_rows(rows);
}

}  // namespace
