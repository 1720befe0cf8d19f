#include "calvane/access.h"

#include "support/console.h"
#include "support/files/file_status.h"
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

void check_access(const Settings& settings) {
    if (!support::is_readable(settings.source_directory)) stop(settings.source_directory, " is not readable.");
    if (!support::is_writable(settings.target_directory)) stop(settings.target_directory, " is not writable.");
}

}  // namespace calvane
