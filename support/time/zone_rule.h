#pragma once
// Zone rules: the POSIX TZ form, with the wider rule times of TZif version 3,
// and the local time type such a rule gives at an instant.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct LocalTimeType {
    std::string abbreviation;
    std::int32_t utc_offset = 0;  // seconds east of UTC
    bool is_daylight = false;
    bool operator==(const LocalTimeType&) const = default;
};

// The day of a change of time, with its time of day in local time.
struct DayRule {
    enum class Form { julian, zero_based, month_week_day };
    Form form = Form::zero_based;
    int day = 0;               // julian: 1 to 365 (February 29 never counted); zero_based: 0 to 365
    int month = 0;             // month_week_day: 1 to 12
    int week = 0;              // month_week_day: 1 to 5, 5 being the last
    int weekday = 0;           // month_week_day: 0 (Sunday) to 6
    std::int32_t time = 7200;  // seconds after local midnight
};

struct ZoneRule {
    std::size_t standard_index = 0;  // into the zone's local time types
    std::size_t daylight_index = 0;  // equal to standard_index without daylight saving
    DayRule start;                   // read in local standard time
    DayRule end;                     // read in local daylight time
    bool has_one_type() const noexcept { return standard_index == daylight_index; }
};

// Reads a rule text. On success the rule's types are added to `types` (an
// equal one already there is reused); a rejected text leaves `types` as it
// was. `extended_hours` lets rule times take a sign and hours up to 167.
std::optional<ZoneRule> parse_zone_rule(std::string_view text, std::vector<LocalTimeType>& types, bool extended_hours);

// The type a rule gives at an instant (Unix seconds), with the instants
// (inclusive) around it for which the same answer holds.
struct RulePeriod {
    std::size_t type_index;
    std::int64_t first;
    std::int64_t last;
};
RulePeriod rule_period_at(const std::vector<LocalTimeType>& types, const ZoneRule& rule, std::int64_t instant);
// The type alone.
const LocalTimeType& rule_type_at(const std::vector<LocalTimeType>& types, const ZoneRule& rule, std::int64_t instant);

}  // namespace support
