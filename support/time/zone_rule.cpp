/*
 * Turns a rule text such as EST5EDT,M3.2.0,M11.1.0 into two type indexes and two yearly changes,
 * and finds the type that holds at a Unix second. Parsing moves one cursor from left to right and
 * touches the caller's type list only once the whole text has been accepted. A lookup folds the
 * instant into the first 400 years from 1970, computes the two changes of its year in UTC, picks
 * the stretch around the instant and moves that stretch back by the same number of cycles. Rules
 * hold indexes, not types, so a lookup needs the list that the parse filled.
 */
#include "support/time/zone_rule.h"

#include <algorithm>
#include <limits>

#include "support/time/calendar.h"

namespace support {

namespace {

// A cursor over a rule text; every reader returns nothing on a mismatch.
class RuleText {
public:
    explicit RuleText(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }
    bool next_is(char c) const { return !at_end() && text_[position_] == c; }
    bool next_is_digit() const { return !at_end() && is_digit(text_[position_]); }
    // Moves the cursor only on a match, so callers can try one character after another.
    bool take(char c) {
        if (!next_is(c)) return false;
        ++position_;
        return true;
    }

    // A plain name of three letters or more, or "<" three or more letters,
    // digits, "+" or "-", and ">".
    std::optional<std::string> name() {
        if (take('<')) {
            const std::size_t begin = position_;
            while (!at_end() && is_quoted_name_character(text_[position_])) ++position_;
            const std::size_t length = position_ - begin;
            if (length < 3 || !take('>')) return std::nullopt;
            return std::string(text_.substr(begin, length));
        }
        const std::size_t begin = position_;
        while (!at_end() && is_letter(text_[position_])) ++position_;
        if (position_ - begin < 3) return std::nullopt;
        return std::string(text_.substr(begin, position_ - begin));
    }

    // One or more digits whose value never exceeds `limit`.
    std::optional<std::int32_t> number(std::int32_t limit) {
        if (!next_is_digit()) return std::nullopt;
        std::int32_t value = 0;
        while (next_is_digit()) {
            value = value * 10 + (text_[position_++] - '0');
            // Checked after each digit, so the value never passes ten times the limit plus nine
            // and cannot overflow, however many digits follow. Leading zeros are accepted.
            if (value > limit) return std::nullopt;
        }
        return value;
    }

    // [sign] hours [":" minutes [":" seconds]], as seconds.
    std::optional<std::int32_t> duration(std::int32_t hour_limit, bool sign_allowed) {
        bool negative = false;
        if (sign_allowed) {
            if (take('-'))
                negative = true;
            else
                take('+');
        }
        const std::optional<std::int32_t> hours = number(hour_limit);
        if (!hours) return std::nullopt;
        std::int32_t seconds = *hours * 3600;
        // A missing colon ends the value, but a colon without a number fails it. "5:30" gives
        // 18000 + 30 * 60 = 19800.
        for (const std::int32_t unit : {60, 1}) {
            if (!take(':')) break;
            const std::optional<std::int32_t> part = number(59);
            if (!part) return std::nullopt;
            seconds += *part * unit;
        }
        // The sign covers the minutes and seconds too: "-1:30" is -5400. The limit binds the hours
        // alone, so 24:59:59 passes a limit of 24.
        return negative ? -seconds : seconds;
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool is_quoted_name_character(char c) { return is_letter(c) || is_digit(c) || c == '+' || c == '-'; }

    std::string_view text_;
    std::size_t position_ = 0;
};

constexpr std::int32_t offset_hour_limit = 24;
constexpr std::int32_t extended_hour_limit = 167;

// After a failure the cursor may stand in the middle of the day, so the caller has to give up the
// whole text.
std::optional<DayRule> day_rule(RuleText& text, bool extended_hours) {
    DayRule rule;
    if (text.take('J')) {
        const std::optional<std::int32_t> day = text.number(365);
        // The reader has no lower limit, so zero is refused here; the weekday and the bare day
        // below allow it.
        if (!day || *day < 1) return std::nullopt;
        rule.form = DayRule::Form::julian;
        rule.day = *day;
    } else if (text.take('M')) {
        const std::optional<std::int32_t> month = text.number(12);
        if (!month || *month < 1 || !text.take('.')) return std::nullopt;
        const std::optional<std::int32_t> week = text.number(5);
        if (!week || *week < 1 || !text.take('.')) return std::nullopt;
        const std::optional<std::int32_t> weekday = text.number(6);
        if (!weekday) return std::nullopt;
        rule.form = DayRule::Form::month_week_day;
        rule.month = *month;
        rule.week = *week;
        rule.weekday = *weekday;
    } else {
        const std::optional<std::int32_t> day = text.number(365);
        if (!day) return std::nullopt;
        rule.form = DayRule::Form::zero_based;
        rule.day = *day;
    }
    // Without a "/" the time keeps its default of 7200, which is 02:00.
    if (text.take('/')) {
        const std::optional<std::int32_t> time =
            extended_hours ? text.duration(extended_hour_limit, true) : text.duration(offset_hour_limit, false);
        if (!time) return std::nullopt;
        rule.time = *time;
    }
    return rule;
}

bool starts_on_new_year_at_midnight(const DayRule& rule) {
    const bool january_first = (rule.form == DayRule::Form::zero_based && rule.day == 0) ||
                               (rule.form == DayRule::Form::julian && rule.day == 1);
    return january_first && rule.time == 0;
}

// Daylight saving all year, as TZif writes it: January 1 at 0 until day
// J365 at 24 hours plus the daylight saving.
bool is_all_year_daylight(const DayRule& start, const DayRule& end, std::int32_t standard_west,
                          std::int32_t daylight_west) {
    // With standard time 5 hours west and daylight time 4, the end must be 86400 + 18000 - 14400 =
    // 90000 seconds, written J365/25. That is the very instant at which the next year's daylight
    // saving starts, so no standard time is left between them.
    return starts_on_new_year_at_midnight(start) && end.form == DayRule::Form::julian && end.day == 365 &&
           end.time == 86400 + standard_west - daylight_west;
}

std::size_t add_type(std::vector<LocalTimeType>& types, LocalTimeType type) {
    // Equal means the same abbreviation, offset and daylight flag. New types go at the end, so
    // indexes given out earlier stay right.
    const auto found = std::find(types.begin(), types.end(), type);
    if (found != types.end()) return static_cast<std::size_t>(found - types.begin());
    types.push_back(std::move(type));
    return types.size() - 1;
}

}  // namespace

std::optional<ZoneRule> parse_zone_rule(std::string_view rule_text, std::vector<LocalTimeType>& types,
                                        bool extended_hours) {
    RuleText text(rule_text);
    const std::optional<std::string> standard_name = text.name();
    if (!standard_name) return std::nullopt;
    const std::optional<std::int32_t> standard_west = text.duration(offset_hour_limit, true);
    if (!standard_west) return std::nullopt;
    // Rule texts count west of UTC as positive while types count east, hence the change of sign:
    // "EST5" gives -18000.
    LocalTimeType standard{*standard_name, -*standard_west, false};
    if (text.at_end()) {
        ZoneRule rule;
        rule.standard_index = rule.daylight_index = add_type(types, std::move(standard));
        return rule;
    }

    const std::optional<std::string> daylight_name = text.name();
    if (!daylight_name) return std::nullopt;
    // Daylight time without its own offset is one hour ahead of standard time: 18000 west becomes
    // 14400.
    std::int32_t daylight_west = *standard_west - 3600;
    if (text.next_is('+') || text.next_is('-') || text.next_is_digit()) {
        const std::optional<std::int32_t> written = text.duration(offset_hour_limit, true);
        if (!written) return std::nullopt;
        daylight_west = *written;
    }
    if (!text.take(',')) return std::nullopt;
    const std::optional<DayRule> start = day_rule(text, extended_hours);
    if (!start || !text.take(',')) return std::nullopt;
    const std::optional<DayRule> end = day_rule(text, extended_hours);
    // The last check that can fail. Types are added only below it, which keeps the list unchanged
    // for a rejected text.
    if (!end || !text.at_end()) return std::nullopt;

    ZoneRule rule;
    rule.start = *start;
    rule.end = *end;
    LocalTimeType daylight{*daylight_name, -daylight_west, true};
    if (is_all_year_daylight(*start, *end, *standard_west, daylight_west)) {
        rule.standard_index = rule.daylight_index = add_type(types, std::move(daylight));
        return rule;
    }
    // The two types differ at least in their daylight flag, so their indexes differ and
    // has_one_type stays false.
    rule.standard_index = add_type(types, std::move(standard));
    rule.daylight_index = add_type(types, std::move(daylight));
    return rule;
}

namespace {

// The rule repeats with the Gregorian calendar, every 400 years.
constexpr std::int64_t cycle_seconds = 146097 * seconds_per_day;
constexpr std::int64_t unix_epoch_days = unix_epoch_on_calendar / seconds_per_day;
constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

std::int64_t unix_seconds_of(std::int64_t year, int month, int day) {
    return (days_from_civil(year, month, day) - unix_epoch_days) * seconds_per_day;
}

std::int64_t utc_year_of(std::int64_t instant) {
    return civil_from_days(floor_div(instant, seconds_per_day) + unix_epoch_days).year;
}

// 00:00 UTC of the rule's day in a year, as Unix seconds.
std::int64_t date_in_year(const DayRule& rule, std::int64_t year) {
    const std::int64_t new_year = unix_seconds_of(year, 1, 1);
    switch (rule.form) {
    case DayRule::Form::zero_based: return new_year + rule.day * seconds_per_day;
    case DayRule::Form::julian: {
        // Julian days skip February 29, so from March 1 on a leap year needs one more day. Day 60
        // lies 59 days after New Year in 2023 and 60 days after it in 2024, March 1 both times.
        const int leap_day = is_leap_year(year) && rule.day >= 60 ? 1 : 0;
        return new_year + (rule.day - 1 + leap_day) * seconds_per_day;
    }
    case DayRule::Form::month_week_day: break;
    }
    const std::int64_t first_of_month = days_from_civil(year, rule.month, 1);
    // Adding 7 keeps the remainder from being negative. March 2024 begins on a Friday (5), so for
    // Sunday (0) this is 1 + (0 - 5 + 7) % 7 = 3.
    const int first_weekday_day = 1 + (rule.weekday - weekday_from_days(first_of_month) + 7) % 7;
    const int month_length = days_in_month(year, rule.month);
    // The minimum makes week 5 the last one in the month. In October 2024 the first Sunday is the
    // 6th, (31 - 6) / 7 = 3 more weeks fit, and week 5 gives the 27th.
    const int day = first_weekday_day + 7 * std::min(rule.week - 1, (month_length - first_weekday_day) / 7);
    return (first_of_month + day - 1 - unix_epoch_days) * seconds_per_day;
}

struct Changes {
    std::int64_t start;  // daylight saving begins
    std::int64_t end;    // daylight saving ends
    // True when daylight saving runs across New Year, as in southern zones with a start in October
    // and an end in April.
    bool wraps() const { return end < start; }
};

Changes changes_in_year(const ZoneRule& rule, std::int64_t year, std::int64_t standard_west,
                        std::int64_t daylight_west) {
    // Each change is read on the clock in force just before it, so the start adds the standard
    // offset and the end the daylight one. For EST5EDT,M3.2.0,M11.1.0 in 2024 that gives March 10
    // at 07:00 UTC and November 3 at 06:00 UTC.
    return {date_in_year(rule.start, year) + rule.start.time + standard_west,
            date_in_year(rule.end, year) + rule.end.time + daylight_west};
}

// The type and the stretch of the local year that holds an instant.
RulePeriod period_in_year(const ZoneRule& rule, const Changes& changes, std::int64_t year_begin, std::int64_t year_end,
                          std::int64_t instant) {
    const std::size_t outer = changes.wraps() ? rule.daylight_index : rule.standard_index;
    const std::size_t inner = changes.wraps() ? rule.standard_index : rule.daylight_index;
    const std::int64_t first_change = std::min(changes.start, changes.end);
    const std::int64_t second_change = std::max(changes.start, changes.end);
    // A change belongs to the stretch it opens, so the stretch before it ends one second earlier.
    if (instant < first_change) return {outer, year_begin, first_change - 1};
    if (instant < second_change) return {inner, first_change, second_change - 1};
    return {outer, second_change, year_end - 1};
}

// The answer for an instant within the first 400-year cycle from 1970.
RulePeriod period_in_first_cycle(const std::vector<LocalTimeType>& types, const ZoneRule& rule, std::int64_t instant) {
    const std::int64_t standard_west = -static_cast<std::int64_t>(types[rule.standard_index].utc_offset);
    const std::int64_t daylight_west = -static_cast<std::int64_t>(types[rule.daylight_index].utc_offset);
    const std::int64_t utc_year = utc_year_of(instant);
    std::int64_t year = utc_year;
    for (int attempt = 0;; ++attempt) {
        const Changes changes = changes_in_year(rule, year, standard_west, daylight_west);
        // The local year begins on the clock in force at New Year, which is daylight time if
        // daylight saving wraps.
        const std::int64_t shift = changes.wraps() ? daylight_west : standard_west;
        const std::int64_t year_begin = unix_seconds_of(year, 1, 1) + shift;
        const std::int64_t year_end = unix_seconds_of(year + 1, 1, 1) + shift;
        const bool inside = instant >= year_begin && instant < year_end;
        if (inside || attempt == 1) {
            RulePeriod period = period_in_year(rule, changes, year_begin, year_end, instant);
            // A second try answers for this instant alone, because its neighbours may take the
            // other way.
            if (attempt == 1) return {period.type_index, instant, instant};
            // The answer is the same only for instants that take the same way:
            // within this UTC year and within this local year. A change may
            // lie outside the local year, and then its stretch is cut there.
            period.first = std::max({period.first, year_begin, unix_seconds_of(utc_year, 1, 1)});
            period.last = std::min({period.last, year_end - 1, unix_seconds_of(utc_year + 1, 1, 1) - 1});
            return period;
        }
        // Near New Year the local year can differ from the UTC one: at 02:00 UTC on January 1 a
        // zone 5 hours west is still in the old year. One step is enough to end the loop, since
        // the second pass always returns.
        year += instant < year_begin ? -1 : 1;
    }
}

__extension__ typedef __int128 wide_int;

// An instant moved by whole cycles, held at the ends of the time line.
std::int64_t shifted_by_cycles(std::int64_t instant, std::int64_t cycles) {
    // The product alone can leave the 64-bit range near the ends of the time line, so the sum is
    // made in 128 bits and clamped afterwards.
    const wide_int shifted = static_cast<wide_int>(instant) + static_cast<wide_int>(cycles) * cycle_seconds;
    if (shifted < earliest) return earliest;
    if (shifted > latest) return latest;
    return static_cast<std::int64_t>(shifted);
}

}  // namespace

RulePeriod rule_period_at(const std::vector<LocalTimeType>& types, const ZoneRule& rule, std::int64_t instant) {
    if (rule.has_one_type()) return {rule.standard_index, earliest, latest};
    // 146097 days are 20871 whole weeks, so weekdays repeat with the cycle as well. Flooring keeps
    // the remainder at zero or above: instant -1 becomes 12622780799 in cycle -1, and the period
    // found there is moved back by one cycle.
    const std::int64_t within_cycle = floor_mod(instant, cycle_seconds);
    const std::int64_t cycles = floor_div(instant, cycle_seconds);
    RulePeriod period = period_in_first_cycle(types, rule, within_cycle);
    period.first = shifted_by_cycles(period.first, cycles);
    period.last = shifted_by_cycles(period.last, cycles);
    return period;
}

const LocalTimeType& rule_type_at(const std::vector<LocalTimeType>& types, const ZoneRule& rule, std::int64_t instant) {
    return types[rule_period_at(types, rule, instant).type_index];
}

}  // namespace support
