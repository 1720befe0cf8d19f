#include "calvane/run.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "calvane/access.h"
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
void append_shown(std::string& line, std::string_view path) {
    if (support::standard_output().on_terminal())
        line += support::escape_path_for_terminal(path);
    else
        line += path;
}

void print_failure(const std::string& source_path, const support::Error& error, Counts& counts) {
    std::string line = "\nFailed to process ";
    append_shown(line, source_path);
    line += ": ";
    append_shown(line, error.message());
    support::puts(support::red(line));
    counts.failed = true;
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

// The entry's date, or none without a timestamp. A name that cannot be read
// fails this entry alone: its failure line is printed and it counts as processed.
struct Dated {
    std::optional<support::CivilDate> date;
    bool failed = false;
};

Dated date_of(const std::string& name, const std::string& source_path, Counts& counts) {
    try {
        const std::optional<Timestamp> timestamp = parse_timestamp(name);
        if (!timestamp) return {};
        return {utc_date(*timestamp)};
    } catch (const InvalidEntryName& error) {
        print_failure(source_path, error, counts);
    } catch (const support::InvalidTime& error) {
        print_failure(source_path, error, counts);
    }
    return {std::nullopt, true};
}

void handle_entry(const Settings& settings, const std::string& name, Counts& counts) {
    const std::string source_path = support::join_path(settings.source_directory, name);
    const Dated dated = date_of(name, source_path, counts);
    if (dated.failed) return count_one(counts.processed);
    if (!dated.date) {
        if (settings.verbose) {
            std::string line;
            append_shown(line, source_path);
            line += " ";
            line += support::yellow("skipped");
            line += " (no timestamp found)";
            support::puts(line);
        }
        return count_one(counts.skipped);
    }

    const std::string grouping = grouping_directory(settings.target_directory, settings.mode, *dated.date);
    const std::string destination = destination_path(grouping, name);
    if (settings.verbose) {
        std::string line;
        append_shown(line, source_path);
        line += " -> ";
        append_shown(line, destination);
        support::puts(line);
    } else {
        support::print(".");
    }

    if (!settings.dry_run) {
        try {
            write_entry(grouping, settings.operation, source_path, destination);
        } catch (const support::IOError& error) {
            print_failure(source_path, error, counts);
        }
    }
    count_one(counts.processed);
}

}  // namespace

void count_one(std::int32_t& count) {
    if (count == std::numeric_limits<std::int32_t>::max()) throw ArithmeticOverflow();
    ++count;
}

Counts walk(const Settings& settings) {
    Counts counts;
    support::for_each_name(settings.source_directory,
                           [&](const std::string& name) { handle_entry(settings, name, counts); });
    return counts;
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
