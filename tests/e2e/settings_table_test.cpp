// Command lines against the settings they give, as the settings summary
// shows them to the user.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"

namespace {

// The values are kept as the text the summary prints, so the flags are "true" or "false" and not
// bool. The table rows fill the fields by position, so a change of order here changes the meaning
// of every row.
struct Shown {
    std::string source, destination, mode, operation, dry_run, verbose;
};

// The six setting lines of the summary (the time line left out), without colour.
std::vector<std::string> setting_lines(const std::string& out) {
    std::vector<std::string> lines;
    // With no newline in the output, npos + 1 wraps to 0. With the description line alone, start
    // equals the size, which compare still accepts. Either way no line matches and the result is
    // empty.
    std::size_t start = out.find('\n') + 1;  // after the description line
    while (out.compare(start, 3, "-- ") == 0) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    // The time line comes first in the summary. The check for empty is needed because a run that
    // ends before the summary has no line to erase.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// The order must be that of the summary, since the two lists are compared whole: a missing, extra
// or moved line fails the row.
std::vector<std::string> expected_lines(const Shown& shown) {
    return {"-- source: " + shown.source,       "-- destination: " + shown.destination, "-- mode: " + shown.mode,
            "-- operation: " + shown.operation, "-- dry run: " + shown.dry_run,         "-- verbose: " + shown.verbose};
}

TEST(SettingsTable, CommandLinesAgainstTheSummary) {
    const fixtures::TempDir base;
    // Some directories are named like options, so that such a word after "--" has a real directory
    // to stand for.
    for (const char* name : {"a", "b", "-", "-h", "--yes"}) fixtures::make_directory(base / name);
    const std::string& here = base.path();
    const std::string a = base / "a", b = base / "b";

    struct Row {
        std::vector<std::string> words;
        Shown shown;
    };
    // A lone directory serves as source and destination, and none means the working directory. Of
    // two rival options the last one wins, so "-d", "-m" gives month. "-y" is short for --year,
    // not --yes, so the dry run stays on. After "--" every word is a directory, and a lone "-" is
    // one anywhere. Paths are shown absolute and tidied: "./a/../b/" becomes b with its trailing
    // slash kept.
    const Row rows[] = {
        {{}, {here, here, "month", "copy", "true", "false"}},
        {{"a"}, {a, a, "month", "copy", "true", "false"}},
        {{"a", "b"}, {a, b, "month", "copy", "true", "false"}},
        {{"a", "--yes", "b"}, {a, b, "month", "copy", "false", "false"}},
        {{"--yes", "-v"}, {here, here, "month", "copy", "false", "true"}},
        {{"-r"}, {here, here, "month", "rename", "true", "false"}},
        {{"--rename", "--copy"}, {here, here, "month", "copy", "true", "false"}},
        {{"--yes", "-c", "--rename"}, {here, here, "month", "rename", "false", "false"}},
        {{"-d"}, {here, here, "day", "copy", "true", "false"}},
        {{"--year"}, {here, here, "year", "copy", "true", "false"}},
        {{"-y"}, {here, here, "year", "copy", "true", "false"}},
        {{"-d", "-m"}, {here, here, "month", "copy", "true", "false"}},
        {{"--", "-h"}, {base / "-h", base / "-h", "month", "copy", "true", "false"}},
        {{"a", "--", "--yes"}, {a, base / "--yes", "month", "copy", "true", "false"}},
        {{"--", "a", "b"}, {a, b, "month", "copy", "true", "false"}},
        {{"-v", "--", "a", "-h"}, {a, base / "-h", "month", "copy", "true", "true"}},
        {{"-"}, {base / "-", base / "-", "month", "copy", "true", "false"}},
        {{""}, {here, here, "month", "copy", "true", "false"}},
        {{"./a/../b/", base.path() + "//a/."}, {b + "/", a, "month", "copy", "true", "false"}},
        {{"-v", "a", "-d", "b", "--yes"}, {a, b, "day", "copy", "false", "true"}},
    };
    for (const Row& row : rows) {
        std::string words;
        // The quotes keep an empty word visible in the failure message.
        for (const std::string& word : row.words) words += "'" + word + "' ";
        const fixtures::RunResult result = fixtures::run_calvane(row.words, here);
        EXPECT_EQ(setting_lines(result.out), expected_lines(row.shown)) << words;
        EXPECT_EQ(result.err, "") << words;
        EXPECT_EQ(result.status, 0) << words;
    }
}

// An invalid word among one or two positional words sets the directories
// first, then ends the run before the summary.
TEST(SettingsTable, InvalidWordEndsTheRunBeforeTheSummary) {
    const fixtures::TempDir base;
    // Short options cannot be joined, no option here takes a value after "=", and case counts. "-
    // y" is a single word with a space in it. The last two rows put the invalid word after and
    // before a directory.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-yv"}, {"--yes="}, {"--year=x"}, {"-y="}, {"---y"}, {"- y"}, {"--YES"}, {"a", "-yv"}, {"-yv", "a"}}) {
        const fixtures::RunResult result = fixtures::run_calvane(words, base.path());
        EXPECT_EQ(setting_lines(result.out), std::vector<std::string>{}) << words.front();
        EXPECT_EQ(result.status, 1) << words.front();
    }
}

}  // namespace
