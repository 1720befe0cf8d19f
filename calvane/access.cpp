#include "calvane/access.h"

namespace calvane {

// Placeholder until the access checks land.
bool is_readable(const std::string&) { return true; }
bool is_writable(const std::string&) { return true; }
void check_access(const Settings&) {}

}  // namespace calvane
