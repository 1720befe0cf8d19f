#pragma once
// Runs the built calvane binary as its users meet it: real arguments, real
// directories, its two streams on pipes, a pseudo-terminal, or closed.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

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
inline constexpr uid_t nobody = 65534;

// A fresh directory (below /tmp unless another base is given), removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string read_file(const std::string& path);
void make_directory(const std::string& path, mode_t mode = 0755);
// `root` joined with each level of `relative` in turn, each made with 0755.
void make_levels(const std::string& root, const std::string& relative);
bool exists(const std::string& path);  // lstat: a dangling link exists
mode_t permission_bits(const std::string& path);  // of the file itself (stat)
// Every name in a directory, sorted, without "." and "..".
std::vector<std::string> list_directory(const std::string& path);
void remove_tree(const std::string& path);

// The walk's report of an entry whose write failed, as printed without colour.
std::string failure_line(const std::string& source_path, const std::string& message);
// The closing line with its two counts.
std::string closing_line(int processed, int skipped);

// A small tmpfs mounted by root on an existing directory, for a disk that
// fills up; unmounted when the object goes, also when the test fails.
class SmallDisk {
public:
    SmallDisk(const std::string& directory, const std::string& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    std::string directory_;
};

}  // namespace e2e
