#include "calvane/options.h"

namespace calvane {

// Placeholder until the command line lands: the defaults stand.
void parse_command_line(Settings&, const std::vector<std::string>&) {}

}  // namespace calvane
