#pragma once
#include <string>

#include "calvane/settings.h"

namespace calvane {

// Source readable, then target writable; otherwise prints which is not and
// ends the run with status 1.
void check_access(const Settings& settings);

}  // namespace calvane
