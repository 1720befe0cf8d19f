#include "calvane/options.h"

#include "support/console.h"
#include "support/files/working_directory.h"
#include "support/option_parser.h"
#include "support/run_end.h"

namespace calvane {

namespace {

constexpr char usage_line[] = "Usage: calvane [options] <source directory> <target directory>";

[[noreturn]] void print_help_and_exit(const support::OptionParser& parser) {
    support::puts_value(parser.help_text());
    support::exit_run(0);
}

// "-y" is registered for "--year" before "--yes" and the first registration
// keeps it: a user who types "-y" gets grouping by year in a dry run, never
// a write to disk; "--yes" is the only way to write.
void register_options(support::OptionParser& parser, Settings& settings) {
    parser.add_option("-h", "--help", "Show this help", [&parser] { print_help_and_exit(parser); });
    parser.add_option("-y", "--year", "Group by year", [&settings] { settings.mode = GroupingMode::year; });
    parser.add_option("-m", "--month", "Group by month (default)",
                      [&settings] { settings.mode = GroupingMode::month; });
    parser.add_option("-d", "--day", "Group by day", [&settings] { settings.mode = GroupingMode::day; });
    parser.add_option("-y", "--yes", "Write to disk", [&settings] { settings.dry_run = false; });
    parser.add_option("-c", "--copy", "Copy files (default)", [&settings] { settings.operation = Operation::copy; });
    parser.add_option("-r", "--rename", "Move files", [&settings] { settings.operation = Operation::rename; });
    parser.add_option("-v", "--verbose", "Verbose", [&settings] { settings.verbose = true; });
}

// One word names both directories, two name the source and then the target.
void set_directories(const support::OptionParser& parser, Settings& settings,
                     const std::vector<std::string>& positional) {
    if (positional.size() >= 3) print_help_and_exit(parser);
    if (positional.size() == 1) {
        settings.source_directory = support::expand_path(positional[0]);
        settings.target_directory = settings.source_directory;
    } else if (positional.size() == 2) {
        settings.source_directory = support::expand_path(positional[0]);
        settings.target_directory = support::expand_path(positional[1]);
    }
}

}  // namespace

void parse_command_line(Settings& settings, const std::vector<std::string>& arguments) {
    support::OptionParser parser;
    parser.set_usage(usage_line);
    register_options(parser, settings);
    parser.set_positional_handler([&](const std::vector<std::string>& positional, const std::vector<std::string>&) {
        set_directories(parser, settings, positional);
    });
    parser.parse(arguments);
}

}  // namespace calvane
