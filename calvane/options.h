#pragma once
// The command-line stage: the option table, its handlers and the
// positional-argument handler, all writing the one run settings record.
#include <string>
#include <variant>
#include <vector>

#include "calvane/settings.h"

namespace calvane {

// The help text in place of a run: asked for ("-h", "--help"), or shown for
// a command line that names more than two directories, which is a usage
// error and fails the run.
struct HelpInstead {
    std::string text;
    bool usage_error = false;

    bool operator==(const HelpInstead&) const = default;
};

// What the command line asks for: a run with these settings, or the help text.
using CommandLine = std::variant<Settings, HelpInstead>;

// Parses the process arguments (without the program's name), starting from
// the given settings. Once the directories are set, raises InvalidOption for
// the first word before "--" that looks like an option and is none.
CommandLine parse_command_line(Settings settings, const std::vector<std::string>& arguments);

}  // namespace calvane
