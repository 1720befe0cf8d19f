#include "calvane/access.h"

#include <unistd.h>

#include "support/console.h"
#include "support/run_end.h"

namespace calvane {

namespace {

// The run's own stop: one line on standard output, nothing on standard error.
[[noreturn]] void stop(const std::string& path, std::string_view complaint) {
    std::string line;
    line += support::bold(path);
    line += complaint;
    support::puts(line);
    support::exit_run(1);
}

}  // namespace

bool is_readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool is_writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void check_access(const Settings& settings) {
    if (!is_readable(settings.source_directory)) stop(settings.source_directory, " is not readable.");
    if (!is_writable(settings.target_directory)) stop(settings.target_directory, " is not writable.");
}

}  // namespace calvane
