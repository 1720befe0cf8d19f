#pragma once
// The proleptic Gregorian calendar on the program's own time scale: whole
// seconds since 0001-01-01T00:00:00, valid up to 9999-12-31T23:59:59.
#include <cstdint>

#include "support/errors.h"

namespace support {

// Where the Unix epoch lies on the calendar scale.
inline constexpr std::int64_t unix_epoch_on_calendar = 62135596800;
// 9999-12-31T23:59:59 on the calendar scale.
inline constexpr std::int64_t last_calendar_second = 315537897599;
inline constexpr std::int64_t seconds_per_day = 86400;

struct CivilDate {
    std::int32_t year;
    std::int32_t month;  // 1 to 12
    std::int32_t day;    // 1 to 31
    bool operator==(const CivilDate&) const = default;
};

struct CivilTime {
    CivilDate date;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    bool operator==(const CivilTime&) const = default;
};

// "Invalid time: seconds out of range" and "... nanoseconds out of range".
class InvalidTime : public Error {
public:
    using Error::Error;
    std::string_view kind_name() const noexcept override { return "InvalidTime"; }
};

// Division and remainder rounded towards minus infinity (b > 0).
std::int64_t floor_div(std::int64_t a, std::int64_t b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);

bool is_leap_year(std::int64_t year);
int days_in_month(std::int64_t year, int month);

// Days since 0001-01-01 of a date (any year; earlier dates are negative).
std::int64_t days_from_civil(std::int64_t year, int month, int day);
// The date of a day counted since 0001-01-01 (any value).
CivilDate civil_from_days(std::int64_t days);

// Date and time of day of a second on the calendar scale; raises
// InvalidTime when it lies outside 0001-01-01 .. 9999-12-31.
CivilTime civil_from_calendar_seconds(std::int64_t seconds);

// Weekday of a day counted since 0001-01-01: 0 is Sunday.
int weekday_from_days(std::int64_t days);

}  // namespace support
