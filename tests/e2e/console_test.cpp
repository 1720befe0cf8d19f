#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"

namespace {

const std::string& description = fixtures::description_line;
const std::string message = "Invalid time: seconds out of range";
const std::string closing = "\nDone. 1 processed, 0 skipped.\n";

// The walk's failure line, red when colour is on.
std::string failure_line(const std::string& path, const std::string& message, bool colour) {
    const std::string text = "\nFailed to process " + path + ": " + message;
    return colour ? "\x1b[31m" + text + "\x1b[0m\n" : text + "\n";
}

// A run over one entry whose name fails, so that a red failure line appears.
class FailureLine : public ::testing::Test {
protected:
    void SetUp() override { fixtures::write_file(source_ / "999999999999_x", ""); }

    fixtures::RunResult run(fixtures::Sink out, fixtures::Sink err,
                            std::map<std::string, std::optional<std::string>> environment = {}) {
        fixtures::RunOptions options;
        options.working_directory = source_.path();
        options.standard_output = out;
        options.standard_error = err;
        options.environment = std::move(environment);
        return fixtures::run_calvane(options);
    }
    // The whole output without the settings summary, coloured or plain.
    std::string expected_output(bool colour) const {
        return description + failure_line(source_ / "999999999999_x", message, colour) + closing;
    }

    fixtures::TempDir source_;
};

TEST_F(FailureLine, RedWhenBothStreamsAreATerminal) {
    const fixtures::RunResult result = run(fixtures::Sink::terminal, fixtures::Sink::terminal);
    EXPECT_EQ(fixtures::without_summary(result.out), expected_output(true));
    EXPECT_EQ(result.status, 1);
}

TEST_F(FailureLine, PlainWhenOnlyOneStreamIsATerminal) {
    const fixtures::RunResult out_terminal = run(fixtures::Sink::terminal, fixtures::Sink::pipe);
    EXPECT_EQ(fixtures::without_summary(out_terminal.out), expected_output(false));
    EXPECT_EQ(out_terminal.err, "");
    EXPECT_EQ(out_terminal.status, 1);

    const fixtures::RunResult err_terminal = run(fixtures::Sink::pipe, fixtures::Sink::terminal);
    EXPECT_EQ(fixtures::without_summary(err_terminal.out), expected_output(false));
    EXPECT_EQ(err_terminal.err, "");
    EXPECT_EQ(err_terminal.status, 1);
}

TEST(SkippedLine, YellowWordOnATerminalOnly) {
    fixtures::TempDir source;
    fixtures::write_file(source / "notes.txt", "");
    for (const bool terminal : {true, false}) {
        fixtures::RunOptions options;
        options.arguments = {"-v"};
        options.working_directory = source.path();
        options.standard_output = terminal ? fixtures::Sink::terminal : fixtures::Sink::pipe;
        options.standard_error = options.standard_output;
        const fixtures::RunResult result = fixtures::run_calvane(options);
        const std::string word = terminal ? "\x1b[33mskipped\x1b[0m" : "skipped";
        EXPECT_EQ(
            fixtures::without_summary(result.out),
            description + source / "notes.txt " + word + " (no timestamp found)\n\nDone. 0 processed, 1 skipped.\n");
        EXPECT_EQ(result.status, 0);
    }
}

struct Environment {
    const char* name;
    const char* value;
    bool colour;
};

const Environment environments[] = {
    {"TERM", "dumb", false},  {"TERM", "DUMB", true},   {"TERM", "", true},     {"TERM", "xterm-256color", true},
    {"NO_COLOR", "1", false}, {"NO_COLOR", "0", false}, {"NO_COLOR", "", true},
};

TEST_F(FailureLine, TermAndNoColorOnATerminal) {
    for (const Environment& row : environments) {
        const fixtures::RunResult result =
            run(fixtures::Sink::terminal, fixtures::Sink::terminal, {{row.name, row.value}});
        EXPECT_EQ(fixtures::without_summary(result.out), expected_output(row.colour)) << row.name << "=" << row.value;
        EXPECT_EQ(result.status, 1);
    }
}

// A name made to drive a terminal: retitle it (OSC 0), turn it red (CSI and
// the one-character CSI), move back over the line (CR, BS), along with the
// quoting characters of a message.
const std::string hostile = "\x1b]0;title\a\x1b[31m\r\b\u009b\"\\#{";
// The same name as a terminal shows it: every control character escaped, the
// quoting characters as they are.
const std::string hostile_shown = "\\e]0;title\\a\\e[31m\\r\\b\\u009B\"\\#{";
// The same name in a file error's message, on a terminal and in a pipe alike.
const std::string hostile_in_message = "\\e]0;title\\a\\e[31m\\r\\b\\u009B\\\"\\\\\\#{";

enum class Entry { file, directory, dangling_link };

struct HostileName {
    const char* what;
    std::vector<std::string> arguments;
    std::string name;
    std::string name_shown;  // on a terminal
    Entry entry;
    // The lines of the entry, from the source path as shown and whether
    // colour is on.
    std::string (*lines)(const std::string& source_path, bool colour);
    int status;
};

std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The verbose entry line of a dated name in the default month mode.
std::string entry_line(const std::string& path) {
    return path + " -> " + directory_of(path) + "/2009/2" + path.substr(path.rfind('/')) + "\n";
}

const HostileName hostile_names[] = {
    {"entry line",
     {"-v"},
     "1234567890_" + hostile,
     "1234567890_" + hostile_shown,
     Entry::file,
     [](const std::string& path, bool) { return entry_line(path); },
     0},
    {"skipped line",
     {"-v"},
     "notes" + hostile,
     "notes" + hostile_shown,
     Entry::file,
     [](const std::string& path, bool colour) {
         return path + (colour ? " \x1b[33mskipped\x1b[0m" : " skipped") + " (no timestamp found)\n";
     },
     0},
    {"failure line of a name that is not UTF-8",
     {"-v"},
     "1234567890_" + hostile + "\xff",
     "1234567890_" + hostile_shown + "\\xFF",
     Entry::file,
     [](const std::string& path, bool colour) {
         return failure_line(path, "Regex match error: UTF-8 error: illegal byte (0xfe or 0xff)", colour);
     },
     1},
    // The read error's message holds the source path, unescaped in a pipe.
    {"failure line of a write step",
     {"-v", "--yes"},
     "1234567890_" + hostile,
     "1234567890_" + hostile_shown,
     Entry::directory,
     [](const std::string& path, bool colour) {
         return entry_line(path) + failure_line(path, "read (" + path + "): Is a directory", colour);
     },
     1},
    // A file error's message has its paths escaped already: it stays so.
    {"failure line of a file error",
     {"-v", "--yes"},
     "1234567890_" + hostile,
     "1234567890_" + hostile_shown,
     Entry::dangling_link,
     [](const std::string& path, bool colour) {
         const std::string in_message = directory_of(path) + "/1234567890_" + hostile_in_message;
         return entry_line(path) +
                failure_line(path, "Error opening file with mode 'r': '" + in_message + "': No such file or directory",
                             colour);
     },
     1},
};

// On a terminal the paths in the walk's lines cannot drive it; in a pipe they
// stay byte for byte what the directory holds.
TEST(HostileNames, EscapedOnATerminalRawInAPipe) {
    for (const HostileName& row : hostile_names) {
        for (const bool terminal : {true, false}) {
            fixtures::TempDir source;
            if (row.entry == Entry::directory)
                fixtures::make_directory(source / row.name);
            else if (row.entry == Entry::dangling_link)
                fixtures::make_link("/nonexistent", source / row.name);
            else
                fixtures::write_file(source / row.name, "");
            fixtures::RunOptions options;
            options.arguments = row.arguments;
            options.working_directory = source.path();
            options.standard_output = terminal ? fixtures::Sink::terminal : fixtures::Sink::pipe;
            options.standard_error = options.standard_output;
            const fixtures::RunResult result = fixtures::run_calvane(options);
            const std::string path = source / (terminal ? row.name_shown : row.name);
            const bool skipped = row.name.starts_with("notes");
            const std::string counts = fixtures::closing_line(skipped ? 0 : 1, skipped ? 1 : 0);
            EXPECT_EQ(fixtures::without_summary(result.out), description + row.lines(path, terminal) + counts)
                << row.what << (terminal ? " on a terminal" : " in a pipe");
            EXPECT_EQ(result.err, "") << row.what;
            EXPECT_EQ(result.status, row.status) << row.what;
        }
    }
}

struct BadOutput {
    const char* what;
    fixtures::Sink sink;
    std::vector<std::string> wrapper;
    const char* report;
};

const BadOutput bad_outputs[] = {
    {"closed at start", fixtures::Sink::closed, {}, "Unhandled exception: Closed stream (IOError)\n"},
    {"open for reading only",
     fixtures::Sink::pipe,
     {"sh", "-c", "exec \"$@\" </dev/null 1<&0", "sh"},
     "Unhandled exception: File not open for writing (IOError)\n"},
    {"a pipe whose reader has gone",
     fixtures::Sink::broken_pipe,
     {},
     "Unhandled exception: write (standard output): Broken pipe (IOError)\n"},
};

// The description line is the first write; it fails and the report names why.
TEST(StandardOutput, UnwritableOutputEndsTheRunWithAReport) {
    for (const BadOutput& row : bad_outputs) {
        fixtures::TempDir source;
        fixtures::write_file(source / "1234567890_a", "");
        fixtures::RunOptions options;
        options.working_directory = source.path();
        options.standard_output = row.sink;
        options.wrapper = row.wrapper;
        const fixtures::RunResult result = fixtures::run_calvane(options);
        EXPECT_EQ(result.out, "") << row.what;
        EXPECT_EQ(result.err, row.report) << row.what;
        EXPECT_EQ(result.status, 1) << row.what;
    }
}

}  // namespace
