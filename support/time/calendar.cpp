/*
 * Converts between day counts, dates and seconds with integer arithmetic alone. Both date
 * conversions count years from March 1 and split the days into eras of 400 years, or 146097 days,
 * after which the leap year pattern repeats.
 */
#include "support/time/calendar.h"

namespace support {

namespace {

// Days from 0000-03-01 (proleptic) to 0001-01-01, for the era algorithm below.
constexpr std::int64_t days_before_0001 = 306;

}  // namespace

// C++ division truncates towards zero, so an inexact quotient of operands with different signs is
// lowered by one: -1 / 400 gives 0, corrected to -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly.
int days_in_month(std::int64_t year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Eras of 400 years counted from March 1, so that the leap day ends a year.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - days_before_0001;
}

CivilDate civil_from_days(std::int64_t days) {
    const std::int64_t z = days + days_before_0001;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    // The corrections remove the leap days before dividing by 365. On the last day of an era,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, not 400.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverts the month formula of days_from_civil: day 31 of the year gives (155 + 2) / 153 = 1,
    // which is April 1.
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::int32_t>(year), month, day};
}

CivilTime civil_from_calendar_seconds(std::int64_t seconds) {
    if (seconds < 0 || seconds > last_calendar_second) throw InvalidTime("Invalid time: seconds out of range");
    // The range check has ruled out negative seconds, so plain division and remainder suffice from
    // here on.
    const std::int64_t time_of_day = seconds % seconds_per_day;
    return {civil_from_days(seconds / seconds_per_day), static_cast<std::int32_t>(time_of_day / 3600),
            static_cast<std::int32_t>(time_of_day / 60 % 60), static_cast<std::int32_t>(time_of_day % 60)};
}

int weekday_from_days(std::int64_t days) {
    // 0001-01-01 was a Monday.
    const std::int64_t weekday = (days + 1) % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace support
