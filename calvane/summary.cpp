#include "calvane/summary.h"

namespace calvane {

// Placeholder until local time and the summary land.
void print_summary(const Settings&) {}

}  // namespace calvane
