#pragma once
// The filing rule: the grouping directory below the target directory that an
// entry's date gives, and the entry's destination path in it.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "calvane/settings.h"
#include "calvane/timestamp.h"
#include "support/time/calendar.h"

namespace calvane {

// The target directory joined with the year, then the month and the day as
// the mode asks, each without leading zeros.
std::string grouping_directory(std::string_view target_directory, GroupingMode mode, const support::CivilDate& date);

std::string destination_path(std::string_view grouping_directory, std::string_view name);

// The grouping directory and destination path of one entry after another,
// in buffers that live for the whole walk. A day's grouping directory is
// written once and then kept in a small table, so that the other entries of
// that day find it ready.
class Destinations {
public:
    Destinations(std::string_view target_directory, GroupingMode mode);
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    // Files an entry with a timestamp: its grouping directory and destination
    // path, valid until the next call. Raises InvalidTime as utc_date does.
    void place(Timestamp timestamp, std::string_view name);

    const std::string& grouping_directory() const noexcept { return days_[placed_day_].directory; }
    const std::string& destination_path() const noexcept { return destination_; }

private:
    struct Day {
        Timestamp day = -1;  // days since the Unix epoch; -1 for none yet
        std::string directory;
    };
    Day& day_of(Timestamp timestamp);

    std::string target_directory_;
    GroupingMode mode_;
    std::array<Day, 256> days_;  // by day number; days 256 apart share a place
    std::size_t placed_day_ = 0;
    std::string destination_;
};

}  // namespace calvane
