#include "support/time/local_time.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/time/calendar.h"
#include "tests/fixtures/zone_values.h"

namespace {

using support::Time;
using support::TimeZone;
using support::ZoneReference;

std::int64_t calendar_seconds(std::int64_t year, int month, int day, int hour = 0, int minute = 0) {
    return fixtures::zone_values::unix_time(year, month, day, hour, minute) + support::unix_epoch_on_calendar;
}

// One type and neither transitions nor a rule, so the offset holds at every instant.
ZoneReference fixed_offset_zone(std::int32_t utc_offset, const std::string& name = "Local") {
    return std::make_shared<const TimeZone>(name, std::vector<support::LocalTimeType>{{"X", utc_offset, false}},
                                            std::vector<support::Transition>{}, std::nullopt);
}

std::string formatted(const Time& time) {
    std::string text = "[";  // what the sink held before stays
    support::format_time(time, text);
    return text;
}

// Seconds appear only when they are not zero: 1172 is 19 * 60 + 32. The sign is kept when the
// hours are zero, hours may pass two digits, and the smallest int32 cannot simply be negated, as
// its positive value does not fit.
TEST(FormatOffset, TableOfOffsets) {
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "+00:00"},        {-18000, "-05:00"},
        {-12600, "-03:30"},   {19800, "+05:30"},
        {1172, "+00:19:32"},  {-2670, "-00:44:30"},
        {89999, "+24:59:59"}, {360000, "+100:00"},
        {-1, "-00:00:01"},    {std::numeric_limits<std::int32_t>::min(), "-596523:14:08"},
    };
    for (const auto& [offset, text] : rows) {
        std::string sink;
        support::format_offset(offset, sink);
        EXPECT_EQ(sink, text) << offset;
    }
}

TEST(FormatTime, UtcZoneEndsWithUtc) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13, 23, 31) + 30, 5, support::utc_zone())),
              "[2009-02-13 23:31:30 UTC");
}

TEST(FormatTime, ZoneEqualToUtcEndsWithUtc) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, fixed_offset_zone(0, "UTC"))),
              "[2009-02-13 00:00:00 +00:00");  // other types: not the UTC zone
    // A separate copy with equal contents still shows UTC, so the zones are compared by value and
    // not by address.
    const ZoneReference same = std::make_shared<const TimeZone>(*support::utc_zone());
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, same)), "[2009-02-13 00:00:00 UTC");
}

TEST(FormatTime, ZoneDataWithOffsetZeroShowsTheOffset) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, fixed_offset_zone(0))), "[2009-02-13 00:00:00 +00:00");
}

TEST(FormatTime, WallClockCrossesIntoTheNextYear) {
    // 23:30 plus 7200 seconds is 01:30 on the next day, here also the next month and year.
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 12, 31, 23, 30), 0, fixed_offset_zone(7200))),
              "[2022-01-01 01:30:00 +02:00");
    EXPECT_EQ(formatted(Time(calendar_seconds(2022, 1, 1, 0, 30), 0, fixed_offset_zone(-3600))),
              "[2021-12-31 23:30:00 -01:00");
}

TEST(FormatTime, SmallYearsHaveFourDigits) {
    EXPECT_EQ(formatted(Time(calendar_seconds(999, 7, 4, 1, 2) + 3, 0, support::utc_zone())),
              "[0999-07-04 01:02:03 UTC");
    EXPECT_EQ(formatted(Time(0, 0, support::utc_zone())), "[0001-01-01 00:00:00 UTC");
    // Nanoseconds are dropped, not rounded: one more second would pass the last year.
    EXPECT_EQ(formatted(Time(support::last_calendar_second, 999999999, support::utc_zone())),
              "[9999-12-31 23:59:59 UTC");
}

TEST(FormatTime, OffsetFollowsTheZoneRule) {
    std::vector<support::LocalTimeType> types;
    // Also fills types, which the zone below needs, so the parse comes first. Daylight time runs
    // from the second Sunday in March to the first Sunday in November.
    const std::optional<support::ZoneRule> rule = support::parse_zone_rule("EST5EDT,M3.2.0,M11.1.0", types, true);
    ASSERT_TRUE(rule);
    const ZoneReference zone =
        std::make_shared<const TimeZone>("Local", types, std::vector<support::Transition>{}, rule);
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 7, 1, 12), 0, zone)), "[2021-07-01 08:00:00 -04:00");
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 12, 1, 12), 0, zone)), "[2021-12-01 07:00:00 -05:00");
}

void expect_invalid_time(std::int64_t seconds, std::int32_t nanoseconds, const ZoneReference& zone,
                         const std::string& message) {
    try {
        Time time(seconds, nanoseconds, zone);
        ADD_FAILURE() << "made a time of " << seconds << " s " << nanoseconds << " ns";
    } catch (const support::InvalidTime& error) {
        EXPECT_EQ(error.message(), message) << seconds << " s " << nanoseconds << " ns";
    }
}

TEST(Time, WallClockAndNanosecondsMustBeInRange) {
    const std::string seconds = "Invalid time: seconds out of range";
    const std::string nanoseconds = "Invalid time: nanoseconds out of range";
    expect_invalid_time(-1, 0, support::utc_zone(), seconds);
    expect_invalid_time(support::last_calendar_second + 1, 0, support::utc_zone(), seconds);
    // 0 seconds lie in range, but an offset of -1 puts the wall clock at -1.
    expect_invalid_time(0, 0, fixed_offset_zone(-1), seconds);
    expect_invalid_time(support::last_calendar_second, 0, fixed_offset_zone(1), seconds);
    expect_invalid_time(std::numeric_limits<std::int64_t>::min(), 0, support::utc_zone(), seconds);
    // Adding 3600 here would overflow a signed 64-bit integer, so the check must refuse without
    // forming that sum in 64 bits.
    expect_invalid_time(std::numeric_limits<std::int64_t>::max(), 0, fixed_offset_zone(3600), seconds);
    expect_invalid_time(0, -1, support::utc_zone(), nanoseconds);
    expect_invalid_time(0, 1000000000, support::utc_zone(), nanoseconds);
    // 3600 - 3600 puts the wall clock at exactly 0, the first allowed second.
    EXPECT_NO_THROW(Time(3600, 0, fixed_offset_zone(-3600)));
}

}  // namespace
