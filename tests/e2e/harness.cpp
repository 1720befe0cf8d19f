/*
 * Runs the calvane binary in a forked child and returns what it wrote and how it ended.
 * run_calvane prepares the environment, the channels and the argument list before the fork; the
 * child wires its descriptors and executes, while the parent closes its copies of the writing
 * ends, drains the channels and then reaps the child. That order matters, because drain sees the
 * end of a stream only once its last writer is gone. The remaining functions build or trim the
 * output text that tests compare.
 */
#include "e2e/harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Reads errno, so it must be called directly after the system call that failed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::vector<std::string> child_environment(const RunOptions& options, const std::string& directory) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        // Splits at the first "=", so "A=b=c" gives A the value "b=c"; an entry without "=" is
        // dropped.
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Removed before the test's own changes are applied, so a test can still set any of these, or
    // replace PWD.
    for (const char* name : {"TERM", "NO_COLOR", "TZ", "ZONEINFO"}) variables.erase(name);
    variables["PWD"] = directory;
    for (const auto& [name, value] : options.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

std::string current_working_directory() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) fail("getcwd");
    return buffer;
}

// A value of -1 marks an end that is not open; the other functions test for it.
struct Channel {
    int parent = -1;  // what the test reads
    int child = -1;   // what the program writes to
};

Channel make_pipe() {
    int ends[2];
    // dup2 does not carry the close-on-exec flag over, so the child's descriptors 1 and 2 survive
    // the exec while these originals vanish.
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
    return {ends[0], ends[1]};
}

Channel make_terminal() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
    termios modes;
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);  // the bytes as written, no "\r\n"
    ::tcsetattr(slave, TCSANOW, &modes);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    return {master, slave};
}

// Resetting to -1 makes a second call harmless and lets drain use the descriptor as its "still
// open" mark.
void close_if_open(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

// Reads both channels until both reach their end or the time is up.
bool drain(Channel& out, Channel& err, std::string& out_text, std::string& err_text, pid_t child, int timeout) {
    // In whole seconds: started at 1000 with a timeout of 60, the run is killed once the clock
    // reads 1061.
    const std::time_t deadline = std::time(nullptr) + timeout;
    while (out.parent >= 0 || err.parent >= 0) {
        pollfd fds[2] = {{out.parent, POLLIN, 0}, {err.parent, POLLIN, 0}};
        // poll ignores negative descriptors, so a finished channel needs no special case. The 200
        // ms limit brings a silent child back to the deadline check.
        const int ready = ::poll(fds, 2, 200);
        if (ready < 0 && errno != EINTR) fail("poll");
        for (int i = 0; i < 2; ++i) {
            Channel& channel = i == 0 ? out : err;
            // Any event leads to a read, not just POLLIN: a hang-up without data must reach the
            // branch that closes the channel.
            if (channel.parent < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(channel.parent, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? out_text : err_text).append(buffer, static_cast<size_t>(got));
            else
                close_if_open(channel.parent);  // end of pipe, or EIO once a terminal's last writer is gone
        }
        if (std::time(nullptr) > deadline) {
            ::kill(child, SIGKILL);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string without_summary(const std::string& out) {
    const size_t first_line_end = out.find('\n');
    if (first_line_end == std::string::npos) return out;
    size_t summary_end = first_line_end + 1;
    // "Title\n-- a\n-- b\nrest\n" becomes "Title\nrest\n". A "-- " line further down stays, since
    // the loop stops at the first line without the prefix.
    while (out.compare(summary_end, 3, "-- ") == 0) {
        const size_t line_end = out.find('\n', summary_end);
        summary_end = line_end == std::string::npos ? out.size() : line_end + 1;
    }
    return out.substr(0, first_line_end + 1) + out.substr(summary_end);
}

const char* binary_path() { return CALVANE_BINARY; }

bool running_as_root() { return ::geteuid() == 0; }

RunResult run_calvane(const std::vector<std::string>& arguments, const std::string& working_directory) {
    RunOptions options;
    options.arguments = arguments;
    options.working_directory = working_directory;
    return run_calvane(options);
}

RunResult run_calvane(const RunOptions& options) {
    const std::string directory =
        options.working_directory.empty() ? current_working_directory() : options.working_directory;
    const std::vector<std::string> environment = child_environment(options, directory);

    const bool shared_terminal = options.standard_output == Sink::terminal && options.standard_error == Sink::terminal;
    Channel out, err;
    auto open_sink = [](Sink sink) {
        if (sink == Sink::pipe || sink == Sink::broken_pipe) return make_pipe();
        if (sink == Sink::terminal) return make_terminal();
        return Channel{};
    };
    out = open_sink(options.standard_output);
    // With a shared terminal err stays empty, so everything arrives in result.out in the order
    // written.
    err = shared_terminal ? Channel{} : open_sink(options.standard_error);
    // Closed before the fork, so that neither process holds a reader and the child's writes really
    // meet a broken pipe.
    if (options.standard_output == Sink::broken_pipe) close_if_open(out.parent);
    if (options.standard_error == Sink::broken_pipe) close_if_open(err.parent);

    std::vector<std::string> command = options.wrapper;
    command.push_back(binary_path());
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    // The pointers borrow from command and environment, which must stay unchanged until the exec.
    // Building both arrays here keeps allocation out of the forked child.
    std::vector<char*> argv, envp;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, 0);
        if (shared_terminal || options.standard_output == Sink::terminal) ::setsid();
        if (out.child >= 0) ::dup2(out.child, 1); else ::close(1);
        // Descriptor 1 must already be in place here, because to_stdout duplicates it.
        if (shared_terminal) ::dup2(out.child, 2);
        else if (options.standard_error == Sink::to_stdout) ::dup2(1, 2);
        else if (err.child >= 0) ::dup2(err.child, 2);
        else ::close(2);
        if (options.user) {
            // Groups go first and the user id last: once root is given up, the process may no
            // longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(*options.user, *options.user, *options.user) != 0 ||
                ::setresuid(*options.user, *options.user, *options.user) != 0)
                ::_exit(126);
        }
        // Runs as the new user, who therefore needs access to the directory. SIGPIPE is reset
        // because an ignored signal stays ignored across exec. Setup failures show up as exit
        // status 125 (directory), 126 (user) or 127 (exec).
        if (::chdir(directory.c_str()) != 0) ::_exit(125);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent kept these writing ends open, drain would never see the end of the output.
    close_if_open(out.child);
    close_if_open(err.child);

    RunResult result;
    result.timed_out = !drain(out, err, result.out, result.err, child, options.timeout_seconds);
    close_if_open(out.parent);
    close_if_open(err.parent);
    int wait_status = 0;
    // Also reaps a child that drain killed; a wait interrupted by a signal is repeated.
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// The leading newline ties the match to the start of a line, so has_failure_line does not accept
// the text in the middle of one.
std::string failure_line(const std::string& source_path, const std::string& message) {
    return "\nFailed to process " + source_path + ": " + message + "\n";
}

bool has_failure_line(const RunResult& result, const std::string& source_path, const std::string& message) {
    return result.out.find(failure_line(source_path, message)) != std::string::npos;
}

std::string closing_line(int processed, int skipped) {
    return "\nDone. " + std::to_string(processed) + " processed, " + std::to_string(skipped) + " skipped.\n";
}

}  // namespace e2e
