#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/fixtures/binary_run.h"

namespace {

const std::string& description = fixtures::description_line;

// The closing text is written out here, so this case does not lean on the closing_line helper that
// other tests use.
TEST(Walk, EmptyDirectoryPrintsClosingLine) {
    fixtures::TempDir source;
    const fixtures::RunResult result = fixtures::run_calvane({}, source.path());
    EXPECT_EQ(fixtures::without_summary(result.out), description + "\nDone. 0 processed, 0 skipped.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

using fixtures::failure_line;
// A pointer to the fixture's function: closing(6, 1) gives the end of a run with 6 entries
// processed and 1 skipped.
const auto closing = fixtures::closing_line;

// Takes `line` out of `text` once; false when it is not there.
bool take_out(std::string& text, const std::string& line) {
    // Removes the first match only, so a line printed twice leaves its copy behind and fails the
    // comparison that follows.
    const size_t at = text.find(line);
    if (at == std::string::npos) return false;
    text.erase(at, line.size());
    return true;
}

// A run without "--yes" only reports. The two files, the directory and the link with a timestamp
// give four dots; notes.txt, the hidden name and the nine-digit name are the three skipped.
TEST(Walk, DryRunPrintsADotPerTimestampAndChangesNothing) {
    fixtures::TempDir source;
    fixtures::write_file(source / "1234567890_a.jpg", "a");
    fixtures::write_file(source / "1234567890_", "");
    // A directory is one entry like a file. The file inside it is not counted, so the walk does
    // not descend.
    fixtures::make_directory(source / "1000000000000_dir");
    fixtures::write_file(source / "1000000000000_dir/inner", "i");
    // The link's target does not exist; the entry is judged by its own name all the same.
    ASSERT_EQ(::symlink("/nonexistent", (source / "1600000000_link").c_str()), 0);
    fixtures::write_file(source / "notes.txt", "n");
    fixtures::write_file(source / ".1234567890_hidden", "h");
    fixtures::write_file(source / "123456789_short", "s");
    // Taken before the run, to show afterwards that no entry was added, moved or removed.
    const std::vector<std::string> before = fixtures::list_directory(source.path());

    const fixtures::RunResult result = fixtures::run_calvane({}, source.path());
    EXPECT_EQ(fixtures::without_summary(result.out), description + "...." + closing(4, 3));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixtures::list_directory(source.path()), before);
    EXPECT_EQ(fixtures::list_directory(source / "1000000000000_dir"), std::vector<std::string>{"inner"});
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a.jpg"), "a");
}

// A single name with the output and exit status it must lead to when it is alone in the directory.
struct Edge {
    const char* name;
    const char* output;  // after the description line; PATH stands for the entry's source path
    int status;
};

// A timestamp is 10 to 13 digits at the start of the name with an underscore right after them. The
// value, not the number of digits, decides the unit: 1000000000000 is read as milliseconds, while
// 0999999999999 is read as 999999999999 seconds and is out of range, although as milliseconds it
// would fall in 2001. The last valid second is 253402300799, the end of the year 9999; one more
// fails.
const Edge edges[] = {
    {"123456789_nine", "\nDone. 0 processed, 1 skipped.\n", 0},
    {"1234567890_ten", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"1234567890", "\nDone. 0 processed, 1 skipped.\n", 0},
    {"1234567890a", "\nDone. 0 processed, 1 skipped.\n", 0},
    {"a1234567890_", "\nDone. 0 processed, 1 skipped.\n", 0},
    {"12345678901_eleven", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"1234567890123_thirteen", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"12345678901234_fourteen", "\nDone. 0 processed, 1 skipped.\n", 0},
    {"1000000000000_ms", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"9999999999999_ms", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"0000000000_", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"253402300799_", ".\nDone. 1 processed, 0 skipped.\n", 0},
    {"253402300800_", "\nFailed to process PATH: Invalid time: seconds out of range\n\nDone. 1 processed, 0 skipped.\n",
     1},
    {"999999999999_", "\nFailed to process PATH: Invalid time: seconds out of range\n\nDone. 1 processed, 0 skipped.\n",
     1},
    {"0999999999999_",
     "\nFailed to process PATH: Invalid time: seconds out of range\n\nDone. 1 processed, 0 skipped.\n", 1},
};

TEST(Walk, NamesAtEveryTimestampEdge) {
    for (const Edge& edge : edges) {
        fixtures::TempDir source;
        fixtures::write_file(source / edge.name, "");
        std::string expected = edge.output;
        // The temporary directory is known only now, so the path is filled in here; 4 is the
        // length of "PATH". Rows without the marker stay as they are.
        if (const size_t at = expected.find("PATH"); at != std::string::npos)
            expected.replace(at, 4, source / edge.name);
        const fixtures::RunResult result = fixtures::run_calvane({}, source.path());
        EXPECT_EQ(fixtures::without_summary(result.out), description + expected) << edge.name;
        EXPECT_EQ(result.err, "") << edge.name;
        EXPECT_EQ(result.status, edge.status) << edge.name;
        // Holds for failed names too: the entry is still there under its own name, and nothing was
        // created next to it.
        EXPECT_EQ(fixtures::list_directory(source.path()), std::vector<std::string>{edge.name});
    }
}

// Each of these fails its own entry; the walk goes on and the run ends with 1.
TEST(Walk, UnreadableNamesInTheMiddleOfAListing) {
    // Accepted by the pattern as a timestamp, but refused when it is turned into a number. The
    // entry therefore fails instead of being skipped.
    const std::string fullwidth =
        "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97"
        "\xef\xbc\x98\xef\xbc\x99\xef\xbc\x90";
    fixtures::TempDir source;
    for (const char* name : {"1234567890_a", "1234567891_b", "1234567892_c", "notes.txt"})
        fixtures::write_file(source / name, "");
    // This name has no timestamp, yet it is not skipped: matching itself fails on the invalid
    // byte. The escape ends before the "n", which is not a hexadecimal digit.
    fixtures::write_file(source / "bad\xffname", "");
    fixtures::write_file(source / (fullwidth + "_x"), "");
    fixtures::write_file(source / "999999999999_x", "");

    const fixtures::RunResult result = fixtures::run_calvane({}, source.path());
    // The failures may come anywhere between the dots. Once their three lines are cut out, what
    // remains is the same for every listing order: three dots, then 6 processed (three filed and
    // three failed) and 1 skipped.
    std::string out = fixtures::without_summary(result.out);
    EXPECT_TRUE(take_out(
        out, failure_line(source / "bad\xffname", "Regex match error: UTF-8 error: illegal byte (0xfe or 0xff)")));
    EXPECT_TRUE(take_out(out, failure_line(source / (fullwidth + "_x"), "Invalid Int64: \"" + fullwidth + "\"")));
    EXPECT_TRUE(take_out(out, failure_line(source / "999999999999_x", "Invalid time: seconds out of range")));
    EXPECT_EQ(out, description + "..." + closing(6, 1));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}

// The run starts in "real", but PWD reaches the same directory through the link, and the printed
// path must keep the link's name.
TEST(Walk, PwdThroughALinkNamesTheSourcePaths) {
    fixtures::TempDir base;
    fixtures::make_directory(base / "real");
    ASSERT_EQ(::symlink((base / "real").c_str(), (base / "link").c_str()), 0);
    fixtures::write_file(base / "real/999999999999_x", "");
    fixtures::RunOptions options;
    options.working_directory = base / "real";
    // The trailing slash must not show up as a doubled one in the reported path.
    options.environment["PWD"] = base / "link/";
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(
        fixtures::without_summary(result.out),
        description + failure_line(base / "link/999999999999_x", "Invalid time: seconds out of range") + closing(1, 0));
    EXPECT_EQ(result.status, 1);
}

// "/p/link/.." with the link to real/d names /p/real as "." does, but cleans
// to /p: such a "PWD" is not used, and the run files the entries of /p/real.
TEST(Walk, PwdWithADotDotComponentIsNotTrusted) {
    fixtures::TempDir scratch;
    // The temporary directory may itself lie behind a link. Since PWD is not used here, the run
    // prints the resolved path, and the expected paths have to start from that one.
    char* resolved = ::realpath(scratch.path().c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string p = resolved;
    // realpath allocated the buffer, so it is released once `p` holds a copy.
    std::free(resolved);
    fixtures::make_directory(p + "/real");
    fixtures::make_directory(p + "/real/d");
    // The relative target is resolved from the directory that holds the link, so it leads to
    // p/real/d.
    fixtures::make_link("real/d", p + "/link");
    fixtures::write_file(p + "/real/1234567890_here", "here");
    // A decoy: if PWD were cleaned as text to `p`, this file would be filed instead of the one in
    // "real".
    fixtures::write_file(p + "/1234567890_parent", "parent");
    fixtures::RunOptions options;
    options.arguments = {"--yes", "-v"};
    options.working_directory = p + "/real";
    options.environment["PWD"] = p + "/link/..";
    const fixtures::RunResult result = fixtures::run_calvane(options);

    // The summary is kept in this test, because its source and destination lines show which
    // directory was chosen.
    EXPECT_NE(result.out.find("\n-- source: " + p + "/real\n-- destination: " + p + "/real\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(p + "/real/1234567890_here -> " + p + "/real/2009/2/1234567890_here\n"),
              std::string::npos)
        << result.out;
    // With "--yes" the file really arrives in its month directory: 1234567890 seconds fall in
    // February 2009.
    EXPECT_EQ(fixtures::read_file(p + "/real/2009/2/1234567890_here"), "here");
    // No year directory has appeared in the parent, and the decoy is still in its place.
    EXPECT_EQ(fixtures::list_directory(p), (std::vector<std::string>{"1234567890_parent", "link", "real"}));
    EXPECT_EQ(result.out.find("parent"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The entry lines between the description line and the closing line, sorted
// (the listing's order is the file system's); when the frame is wrong, one line
// that shows the whole output.
std::vector<std::string> sorted_entry_lines(const std::string& out, int processed, int skipped) {
    const std::string body = fixtures::without_summary(out);
    const std::string end = closing(processed, skipped);
    if (!body.starts_with(description) || !body.ends_with(end)) return {"unexpected output: " + out};
    std::vector<std::string> lines;
    // Goes from the end of the description to the start of the closing text, one line at a time.
    // The check above guarantees that the closing text is there, so the subtraction cannot wrap;
    // without entries the loop does not run and the result is empty.
    for (size_t start = description.size(), stop; start < body.size() - end.size(); start = stop + 1) {
        stop = body.find('\n', start);
        lines.push_back(body.substr(start, stop - start));
    }
    return sorted(std::move(lines));
}

TEST(Walk, VerboseEntryLinesAndSkippedLines) {
    fixtures::TempDir source;
    for (const char* name : {"1234567890_a", "1000000000000_ms", "notes.txt", ".hidden"})
        fixtures::write_file(source / name, "");
    const fixtures::RunResult result = fixtures::run_calvane({"-v"}, source.path());
    // Both units lead to month directories: 1234567890 is read as seconds and gives 2009/2,
    // 1000000000000 as milliseconds and gives 2001/9.
    EXPECT_EQ(
        sorted_entry_lines(result.out, 2, 2),
        sorted({source / "1234567890_a -> " + source / "2009/2/1234567890_a",
                source / "1000000000000_ms -> " + source / "2001/9/1000000000000_ms",
                source / "notes.txt skipped (no timestamp found)", source / ".hidden skipped (no timestamp found)"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixtures::list_directory(source.path()),
              sorted({"1234567890_a", "1000000000000_ms", "notes.txt", ".hidden"}));
}

// One set of options with the directories that three fixed names must be grouped into.
struct ModeCase {
    std::vector<std::string> options;
    const char* target;                     // empty: the source directory
    // Has to keep the order of `names` in the test, since both are read with the same index.
    std::vector<std::string> destinations;  // of 0000000000_, 1234567890_x and 253402300799_
};

TEST(Walk, GroupingDirectoriesByMode) {
    // The names are the first and the last second that can be filed and one in between. Days are
    // those of UTC: 1234567890 is 23:31:30 on 13 February 2009 there, so a zone further east would
    // already give the 14th.
    const ModeCase cases[] = {
        {{"-v", "-d"}, "", {"1970/1/1", "2009/2/13", "9999/12/31"}},  {{"-v", "--year"}, "", {"1970", "2009", "9999"}},
        {{"-v", "-m"}, "", {"1970/1", "2009/2", "9999/12"}},          {{"-v", "--year"}, "/", {"1970", "2009", "9999"}},
        {{"-v", "-d"}, "/", {"1970/1/1", "2009/2/13", "9999/12/31"}},
    };
    const std::string names[] = {"0000000000_", "1234567890_x", "253402300799_"};
    for (const ModeCase& row : cases) {
        // Made a std::string because comparing the pointers would not compare the text.
        if (std::string(row.target) == "/" && !fixtures::running_as_root())
            continue;  // "/" passes the write check for root only
        fixtures::TempDir source;
        for (const std::string& name : names) fixtures::write_file(source / name, "");
        std::vector<std::string> arguments = row.options;
        // Ends in a slash, as the target "/" does, so the paths below can be joined the same way
        // in both cases: "/" and "1970" give "/1970".
        std::string target = source.path() + "/";
        // A target can only be given after a source, so both are passed; otherwise the working
        // directory serves as both.
        if (*row.target) {
            arguments.push_back(source.path());
            arguments.push_back(row.target);
            target = row.target;
        }
        std::vector<std::string> expected;
        for (size_t i = 0; i < 3; ++i)
            expected.push_back(source / names[i] + " -> " + target + row.destinations[i] + "/" + names[i]);
        const fixtures::RunResult result = fixtures::run_calvane(arguments, source.path());
        EXPECT_EQ(sorted_entry_lines(result.out, 3, 0), sorted(expected)) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.status, 0);
    }
}

// The failed entry is still one of the 2 processed, but has no line with an arrow.
TEST(Walk, VerboseFailureLineTakesThePlaceOfTheEntryLine) {
    fixtures::TempDir source;
    for (const char* name : {"1234567890_a", "999999999999_x"}) fixtures::write_file(source / name, "");
    const fixtures::RunResult result = fixtures::run_calvane({"-v"}, source.path());
    std::string out = result.out;
    // Must happen before the lines are split: the failure text brings its own newlines and would
    // turn into extra entry lines.
    EXPECT_TRUE(take_out(out, failure_line(source / "999999999999_x", "Invalid time: seconds out of range")));
    EXPECT_EQ(sorted_entry_lines(out, 2, 0), sorted({source / "1234567890_a -> " + source / "2009/2/1234567890_a"}));
    EXPECT_EQ(result.status, 1);
}

// The summary shows the time in the zone of "TZ", but the grouping directory
// comes from the UTC date alone: 1234567890 is late on 2009-02-13 UTC (the
// 14th at +14:00) and 1234483200 its first second (the 12th at -12:00).
TEST(Walk, TheTimeZoneHasNoSayInTheGroupingDirectory) {
    fixtures::TempDir source;
    const std::string names[] = {"1234567890_late", "1234483200_midnight"};
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        fixtures::write_file(source / name, "");
        expected.push_back(source / name + " -> " + source / "2009/2/13/" + name);
    }
    const std::pair<const char*, const char*> zones[] = {{"XYZ-14", " +14:00\n"}, {"XYZ+12", " -12:00\n"}};
    for (const auto& [zone, offset] : zones) {
        fixtures::RunOptions options;
        options.arguments = {"-v", "-d"};
        options.working_directory = source.path();
        options.environment = {{"TZ", zone}};
        const fixtures::RunResult result = fixtures::run_calvane(options);
        const size_t summary_time_end = result.out.find('\n', description.size() + 1) + 1;
        EXPECT_TRUE(result.out.substr(0, summary_time_end).ends_with(offset)) << zone << ": " << result.out;
        EXPECT_EQ(sorted_entry_lines(result.out, 2, 0), sorted(expected)) << zone;
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
