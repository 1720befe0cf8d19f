/*
 * Runs the directory walk inside the test process over throwaway directories and checks the
 * printed text, the returned counts and the errors that escape. An entry whose name cannot be
 * turned into a date is reported and counted while the walk goes on; a source that cannot be
 * opened, or a progress dot that cannot be written, ends the walk with an exception. Standard
 * output belongs to the whole process, so whatever redirects it has to be in place before the walk
 * starts.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "calvane/run.h"
#include "support/console.h"
#include "support/errors.h"
#include "tests/fixtures/captured_output.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

// A fresh directory holding empty files of the given names, removed afterwards.
class EntryDirectory {
public:
    explicit EntryDirectory(const std::vector<std::string>& names) {
        for (const std::string& name : names) fixtures::write_file(directory_ / name, "");
    }
    // The reference is good only while this object lives; the tests keep it under a short name.
    const std::string& path() const { return directory_.path(); }
    // Reads the directory afresh on each call, so it shows what a walk left behind.
    std::vector<std::string> names() const { return fixtures::list_directory(directory_.path()); }

private:
    fixtures::TempDir directory_;
};

// Makes the comparison independent of the order in which the directory yields its entries.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The line break stays with its line, so a missing or extra one shows in the comparison:
        // "a\nb" gives "a\n" and "b", and empty text gives no lines.
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Everything else keeps its default, and the tests lean on that: nothing is moved, and entries are
// grouped by year and month.
calvane::Settings settings_for(const std::string& source, const std::string& target, bool verbose) {
    calvane::Settings settings;
    settings.verbose = verbose;
    settings.source_directory = source;
    settings.target_directory = target;
    return settings;
}

// The leading line break lies inside the red text, the closing one outside it.
std::string failure_line(const std::string& source_path, const std::string& message) {
    return support::red("\nFailed to process " + source_path + ": " + message).printed() + "\n";
}

TEST(WalkVerbose, EntryLinesAndSkippedLines) {
    // 253402300799 is the last second of the year 9999, while the 13-digit 1000000000000 counts as
    // milliseconds, that is second 1000000000, on 2001/9/9. Zero is a valid time too: it gives
    // 1970/1/1, not a skip.
    EntryDirectory source({"1234567890_a", "notes.txt", "253402300799_z", "0000000000_", "1000000000000_ms"});
    calvane::Settings settings = settings_for(source.path(), "/t", true);
    settings.mode = calvane::GroupingMode::day;
    fixtures::CapturedOutput output;
    const calvane::Counts counts = calvane::walk(settings);
    const std::string text = output.text();
    const std::string& s = source.path();
    std::vector<std::string> expected = {
        s + "/1234567890_a -> /t/2009/2/13/1234567890_a\n",
        s + "/notes.txt " + support::yellow("skipped").printed() + " (no timestamp found)\n",
        s + "/253402300799_z -> /t/9999/12/31/253402300799_z\n",
        s + "/0000000000_ -> /t/1970/1/1/0000000000_\n",
        s + "/1000000000000_ms -> /t/2001/9/9/1000000000000_ms\n",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_lines(text), expected);
    EXPECT_EQ(counts.processed, 4);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_FALSE(counts.failed);
}

// The break inside the name stays in the source path, but the target path ends the line with just
// one. A target of "/" also gains no second slash.
TEST(WalkVerbose, NameEndingWithALineBreakGetsNoSecondOne) {
    EntryDirectory source({"1234567890_a\n"});
    const calvane::Settings settings = settings_for(source.path(), "/", true);
    fixtures::CapturedOutput output;
    calvane::walk(settings);
    EXPECT_EQ(output.text(), source.path() + "/1234567890_a\n -> /2009/2/1234567890_a\n");
}

// An entry that fails still counts as processed, so four entries give 4 and 0 with the failed flag
// set.
TEST(WalkVerbose, UnreadableNamesPrintAFailureLineAndNoEntryLine) {
    const std::string fullwidth =
        "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97"
        "\xef\xbc\x98\xef\xbc\x99\xef\xbc\x90";
    EntryDirectory source({"999999999999_x", "bad\x80name", fullwidth + "_y", "1234567890_ok"});
    const calvane::Settings settings = settings_for(source.path(), "/t", true);
    fixtures::CapturedOutput output;
    const calvane::Counts counts = calvane::walk(settings);
    std::string text = output.text();
    const std::string& s = source.path();
    // Each failure line begins with a line break, so splitting by lines would tear it apart.
    // Cutting out whole messages works in any entry order and must leave just the one good line.
    for (const std::string& line :
         {failure_line(s + "/999999999999_x", "Invalid time: seconds out of range"),
          failure_line(s + "/bad\x80name", "Regex match error: UTF-8 error: isolated byte with 0x80 bit set"),
          failure_line(s + "/" + fullwidth + "_y", "Invalid Int64: \"" + fullwidth + "\"")}) {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        text.erase(at, line.size());
    }
    EXPECT_EQ(text, s + "/1234567890_ok -> /t/2009/2/1234567890_ok\n");
    EXPECT_EQ(counts.processed, 4);
    EXPECT_EQ(counts.skipped, 0);
    EXPECT_TRUE(counts.failed);
}

// Source and target are the same directory, so any move would show up in its names. The skipped
// entry prints no dot.
TEST(WalkEntries, DryRunPrintsDotsAndChangesNothing) {
    EntryDirectory source({"1234567890_a", "1234567891_b", "notes.txt"});
    const calvane::Settings settings = settings_for(source.path(), source.path(), false);
    fixtures::CapturedOutput output;
    const calvane::Counts counts = calvane::walk(settings);
    EXPECT_EQ(output.text(), "..");
    EXPECT_EQ(counts.processed, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(source.names(), (std::vector<std::string>{"1234567890_a", "1234567891_b", "notes.txt"}));
}

// The largest value itself can still be reached; the step after it throws and leaves the count as
// it was instead of wrapping.
TEST(Counts, GrowingPastTheLargestCountIsAnError) {
    std::int32_t count = 2147483646;
    calvane::count_one(count);
    EXPECT_EQ(count, 2147483647);
    try {
        calvane::count_one(count);
        FAIL() << "no error";
    } catch (const support::Error& error) {
        EXPECT_EQ(error.message(), "Arithmetic overflow");
        EXPECT_EQ(error.kind_name(), "OverflowError");
    }
    EXPECT_EQ(count, 2147483647);
}

// While it lives, descriptor 1 is open for reading only, so every write to
// standard output fails.
class UnwritableOutput {
public:
    UnwritableOutput() : saved_(::dup(STDOUT_FILENO)) {
        const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(read_only, STDOUT_FILENO);
        ::close(read_only);
        // Has to follow the swap, so that the streams are set up on the descriptor now in place;
        // the destructor does the same after restoring the old one.
        support::setup_standard_streams();
    }
    ~UnwritableOutput() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        support::setup_standard_streams();
    }
    // A copy would restore and close the same saved descriptor a second time.
    UnwritableOutput(const UnwritableOutput&) = delete;
    UnwritableOutput& operator=(const UnwritableOutput&) = delete;

private:
    int saved_;
};

// The listing is closed after the last entry, and when an error that nothing
// handles (here the progress dot that cannot be written) leaves the walk.
TEST(WalkEntries, ListingIsClosedOnEveryWayOut) {
    EntryDirectory source({"1234567890_a", "notes.txt"});
    const calvane::Settings settings = settings_for(source.path(), "/t", false);
    {
        // The block ends the capture before UnwritableOutput takes over descriptor 1.
        fixtures::CapturedOutput output;
        const std::size_t before = fixtures::open_descriptors();
        calvane::walk(settings);
        EXPECT_EQ(fixtures::open_descriptors(), before);
    }
    UnwritableOutput output;
    // Counted after the swap, because the saved duplicate is itself an open descriptor; an earlier
    // count would be one too low.
    const std::size_t before = fixtures::open_descriptors();
    EXPECT_EQ(fixtures::raised_by([&] { calvane::walk(settings); }).message, "File not open for writing");
    EXPECT_EQ(fixtures::open_descriptors(), before);
}

TEST(WalkEntries, SourceThatIsNoDirectory) {
    EntryDirectory source({"file"});
    try {
        calvane::walk(settings_for(source.path() + "/file", "/t", false));
        FAIL() << "no error";
    } catch (const support::FileError& error) {
        EXPECT_EQ(error.message(), "Error opening directory: '" + source.path() + "/file': Not a directory");
    }
    try {
        calvane::walk(settings_for(source.path() + "/missing", "/t", false));
        FAIL() << "no error";
    } catch (const support::FileError& error) {
        EXPECT_EQ(error.kind(), support::FileErrorKind::not_found);
    }
}

}  // namespace
