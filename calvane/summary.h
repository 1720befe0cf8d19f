#pragma once
#include "calvane/settings.h"

namespace calvane {

// The seven-line settings summary, each value bold, printed as one text.
void print_summary(const Settings& settings);

}  // namespace calvane
