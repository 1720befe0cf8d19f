#pragma once
// The current local time and its printed form.
#include <cstdint>
#include <string>

#include "support/time/calendar.h"
#include "support/time/time_zone.h"

namespace support {

// A second on the calendar scale (see calendar.h) and the zone it is shown
// in. Its nanoseconds are checked but not kept: nothing shows them.
class Time {
public:
    // Raises InvalidTime when the zone's wall clock lies outside
    // 0001-01-01 00:00:00 .. 9999-12-31 23:59:59 or the nanoseconds
    // outside 0 .. 999999999.
    Time(std::int64_t seconds, std::int32_t nanoseconds, ZoneReference zone);

    const TimeZone& zone() const noexcept { return *zone_; }
    // The UTC offset in force, in seconds east.
    std::int32_t utc_offset() const { return zone_type_at(*zone_, seconds_ - unix_epoch_on_calendar).utc_offset; }
    // Seconds plus the UTC offset: the wall clock on the calendar scale.
    std::int64_t wall_seconds() const { return seconds_ + utc_offset(); }

private:
    std::int64_t seconds_;
    ZoneReference zone_;
};

// The current time in the local zone (local_zone.h), which is chosen on the
// first call and kept. Raises what load_local_zone raises, an error of the
// clock and InvalidTime.
Time local_time_now();

// "YYYY-MM-DD HH:MM:SS " then "UTC" or the offset.
void format_time(const Time& time, std::string& sink);
// "+HH:MM", with ":SS" when the seconds are not zero.
void format_offset(std::int32_t utc_offset, std::string& sink);

}  // namespace support
