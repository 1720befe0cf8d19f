#include "calvane/options.h"

#include <optional>

#include "support/files/working_directory.h"
#include "support/option_parser.h"

namespace calvane {

namespace {

constexpr char usage_line[] = "Usage: calvane [options] <source directory> <target directory>";

// "-y" is registered for "--year" before "--yes" and the first registration
// keeps it: a user who types "-y" gets grouping by year in a dry run, never
// a write to disk; "--yes" is the only way to write.
void register_options(support::OptionParser& parser, Settings& settings, std::optional<HelpInstead>& help) {
    parser.add_stopping_option("-h", "--help", "Show this help",
                               [&parser, &help] { help = HelpInstead{parser.help_text()}; });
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
void set_directories(Settings& settings, const std::vector<std::string>& positional) {
    if (positional.size() == 1) {
        settings.source_directory = support::expand_path(positional[0]);
        settings.target_directory = settings.source_directory;
    } else if (positional.size() == 2) {
        settings.source_directory = support::expand_path(positional[0]);
        settings.target_directory = support::expand_path(positional[1]);
    }
}

}  // namespace

CommandLine parse_command_line(Settings settings, const std::vector<std::string>& arguments) {
    support::OptionParser parser;
    std::optional<HelpInstead> help;
    parser.set_usage(usage_line);
    register_options(parser, settings, help);
    parser.set_positional_handler([&](const std::vector<std::string>& positional) {
        if (positional.size() >= 3) {
            help = HelpInstead{parser.help_text(), true};
            return support::ParseEnd::stopped;
        }
        set_directories(settings, positional);
        return support::ParseEnd::completed;
    });
    parser.parse(arguments);
    if (help) return *help;
    return settings;
}

}  // namespace calvane
