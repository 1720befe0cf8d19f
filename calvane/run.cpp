#include "calvane/run.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "calvane/access.h"
#include "calvane/destination.h"
#include "calvane/options.h"
#include "calvane/summary.h"
#include "calvane/timestamp.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/escaping.h"
#include "support/files/directories.h"
#include "support/files/directory_listing.h"
#include "support/files/file_copy.h"
#include "support/files/file_move.h"
#include "support/paths.h"

namespace calvane {

namespace {

class ArithmeticOverflow : public support::Error {
public:
    ArithmeticOverflow() : Error("Arithmetic overflow") {}
    std::string_view kind_name() const noexcept override { return "OverflowError"; }
};

// Appends a path to a line as the walk's lines show it: on a terminal with
// every character that could drive it escaped, in a file or a pipe byte for
// byte, as scripts read it. Also for an error's message, whose read and write
// errors hold a path unescaped (the other paths in it are escaped already and
// stay so).
void append_shown(std::string& line, std::string_view path, bool on_terminal) {
    if (on_terminal)
        line += support::escape_path_for_terminal(path);
    else
        line += path;
}

// Creates the grouping directory, then copies or moves the entry.
void write_entry(const std::string& grouping, Operation operation, const std::string& source,
                 const std::string& destination) {
    support::make_directories(grouping);
    if (operation == Operation::copy)
        support::copy_entry(source, destination);
    else
        support::move_entry(source, destination);
}

// The walk from one entry to the next: its counts, and the buffers of the
// paths and lines of an entry, which every entry reuses.
class Walk {
public:
    explicit Walk(const Settings& settings)
        : settings_(settings), on_terminal_(support::standard_output().on_terminal()),
          source_path_(settings.source_directory), destinations_(settings.target_directory, settings.mode) {}

    void handle_entry(std::string_view name);
    const Counts& counts() const noexcept { return counts_; }

private:
    enum class Placement { placed, no_timestamp, failed };

    void make_source_path(std::string_view name);
    Placement place(std::string_view name);
    void print_skipped_line();
    void print_entry_line();
    void report_failure(const support::Error& error);

    const Settings& settings_;
    const bool on_terminal_;
    std::string source_path_;
    Destinations destinations_;
    std::string line_;
    std::string skipped_word_;  // "skipped" in yellow, made at the first skipped line
    Counts counts_;
};

void Walk::handle_entry(std::string_view name) {
    make_source_path(name);
    const Placement placement = place(name);
    if (placement == Placement::failed) return count_one(counts_.processed);
    if (placement == Placement::no_timestamp) {
        if (settings_.verbose) print_skipped_line();
        return count_one(counts_.skipped);
    }

    if (settings_.verbose)
        print_entry_line();
    else
        support::print(".");

    if (!settings_.dry_run) {
        try {
            write_entry(destinations_.grouping_directory(), settings_.operation, source_path_,
                        destinations_.destination_path());
        } catch (const support::IOError& error) {
            report_failure(error);
        }
    }
    count_one(counts_.processed);
}

void Walk::make_source_path(std::string_view name) {
    source_path_.resize(settings_.source_directory.size());
    support::append_path(source_path_, name);
}

// Finds where an entry belongs. A name that cannot be read, or whose date
// lies out of range, fails this entry alone: its failure line is printed.
Walk::Placement Walk::place(std::string_view name) {
    try {
        const std::optional<Timestamp> timestamp = parse_timestamp(name);
        if (!timestamp) return Placement::no_timestamp;
        destinations_.place(*timestamp, name);
        return Placement::placed;
    } catch (const InvalidEntryName& error) {
        report_failure(error);
    } catch (const support::InvalidTime& error) {
        report_failure(error);
    }
    return Placement::failed;
}

void Walk::print_skipped_line() {
    if (skipped_word_.empty()) skipped_word_ = support::yellow("skipped").printed();
    line_.clear();
    append_shown(line_, source_path_, on_terminal_);
    line_ += " ";
    line_ += skipped_word_;
    line_ += " (no timestamp found)";
    support::puts(line_);
}

void Walk::print_entry_line() {
    line_.clear();
    append_shown(line_, source_path_, on_terminal_);
    line_ += " -> ";
    append_shown(line_, destinations_.destination_path(), on_terminal_);
    support::puts(line_);
}

// Prints the failure line and records that the run failed.
void Walk::report_failure(const support::Error& error) {
    std::string line = "\nFailed to process ";
    append_shown(line, source_path_, on_terminal_);
    line += ": ";
    append_shown(line, error.message(), on_terminal_);
    support::puts(support::red(line));
    counts_.failed = true;
}

}  // namespace

void count_one(std::int32_t& count) {
    if (count == std::numeric_limits<std::int32_t>::max()) throw ArithmeticOverflow();
    ++count;
}

Counts walk(const Settings& settings) {
    Walk walk(settings);
    support::for_each_name(settings.source_directory, [&](const std::string& name) { walk.handle_entry(name); });
    return walk.counts();
}

int run(const std::vector<std::string>& arguments) {
    Settings defaults = default_settings();
    support::puts(description_line);
    const CommandLine command_line = parse_command_line(std::move(defaults), arguments);
    if (const HelpInstead* help = std::get_if<HelpInstead>(&command_line)) {
        support::puts_value(help->text);
        return help->usage_error ? 1 : 0;
    }
    const Settings& settings = std::get<Settings>(command_line);
    print_summary(settings);
    check_access(settings);
    const Counts counts = walk(settings);
    support::puts("\nDone. " + std::to_string(counts.processed) + " processed, " + std::to_string(counts.skipped) +
                  " skipped.");
    return counts.failed ? 1 : 0;
}

}  // namespace calvane
