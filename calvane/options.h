#pragma once
// The command-line stage: the option table, its handlers and the
// positional-argument handler, all writing the one run settings record.
#include <string>
#include <vector>

#include "calvane/settings.h"

namespace calvane {

// Parses the process arguments (without the program's name) into the
// settings; ends the run itself for "-h", three or more positional
// arguments, and an invalid option.
void parse_command_line(Settings& settings, const std::vector<std::string>& arguments);

}  // namespace calvane
