#pragma once
// Runs the built calvane binary as its users meet it: real arguments, real
// directories, its two streams on pipes, a pseudo-terminal, or closed.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/files.h"

namespace e2e {

enum class Sink {
    pipe,         // captured through a pipe
    terminal,     // a pseudo-terminal (both streams share one when both ask for it)
    closed,       // the descriptor is not open
    broken_pipe,  // a pipe whose reader has already gone
    to_stdout,    // standard error only: a duplicate of standard output
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::string working_directory;  // empty: the test's own
    // Environment changes: a value sets, nullopt unsets. The child starts
    // from this process's environment without TERM, NO_COLOR, TZ and
    // ZONEINFO, with PWD set to the working directory.
    std::map<std::string, std::optional<std::string>> environment;
    Sink standard_output = Sink::pipe;
    Sink standard_error = Sink::pipe;
    std::optional<uid_t> user;  // run as this uid (and gid), with no groups
    std::vector<std::string> wrapper;  // a command to run calvane under, e.g. {"unshare", "--mount", ...}
    int timeout_seconds = 60;
};

struct RunResult {
    std::string out;       // standard output (or the terminal's bytes)
    std::string err;       // standard error when on its own pipe
    int status = -1;       // exit status, or -1 when killed by a signal
    bool timed_out = false;
};

RunResult run_calvane(const RunOptions& options);
// Shorthand: arguments only, in a working directory.
RunResult run_calvane(const std::vector<std::string>& arguments, const std::string& working_directory = "");

// Standard output without the settings summary: the lines that begin with
// "-- " right after the first line (the description line) are dropped.
std::string without_summary(const std::string& out);

const char* binary_path();
bool running_as_root();
using fixtures::nobody;

// Real files and directories: the shared test fixtures.
using fixtures::exists;
using fixtures::list_directory;
using fixtures::make_directory;
using fixtures::make_levels;
using fixtures::make_link;
using fixtures::Mount;
using fixtures::pattern_bytes;
using fixtures::permission_bits;
using fixtures::read_file;
using fixtures::remove_tree;
using fixtures::SmallDisk;
using fixtures::status_of;
using fixtures::TempDir;
using fixtures::Umask;
using fixtures::write_file;

// The walk's report of an entry whose write failed, as printed without colour.
std::string failure_line(const std::string& source_path, const std::string& message);
// Whether standard output holds that failure line somewhere.
bool has_failure_line(const RunResult& result, const std::string& source_path, const std::string& message);
// The closing line with its two counts.
std::string closing_line(int processed, int skipped);

}  // namespace e2e
