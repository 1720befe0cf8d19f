#pragma once
// The top-level routine: start-up in its fixed order, then the walk over
// the source directory.
#include <cstdint>
#include <string>
#include <vector>

#include "calvane/settings.h"

namespace calvane {

inline constexpr char description_line[] =
    "Move files to directories based on their names leading timestamp, e.g. <1234567890_*>.";

struct Counts {
    std::int32_t processed = 0;
    std::int32_t skipped = 0;
    // Whether any failure line was printed: the run then ends with status 1.
    bool failed = false;
};

// Grows a count by one; past 2147483647 the error "Arithmetic overflow",
// which ends the run.
void count_one(std::int32_t& count);

// Walks the source directory, filing each entry; returns the counts.
Counts walk(const Settings& settings);

// The whole run; returns the exit status: 1 when a failure line was printed
// or the command line named more than two directories, else 0.
int run(const std::vector<std::string>& arguments);

}  // namespace calvane
