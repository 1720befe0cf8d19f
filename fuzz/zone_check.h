#pragma once
// Checks of a time zone against a plain reading of its public data: the
// rule evaluated year by year on the calendar (no 400-year shortcut), the
// transitions read one by one, and every answer of the zone, which
// remembers its last one, compared with that of a copy that never answered.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "support/time/tzif_reader.h"
#include "support/time/zone_rule.h"

namespace fuzz {

using reference::wide;

inline constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

// 00:00 UTC of a day rule's date in a year, as seconds since 1970.
inline wide rule_date(const support::DayRule& rule, wide year) {
    const wide new_year = reference::days_from_civil(year, 1, 1);
    wide days = new_year;
    switch (rule.form) {
    case support::DayRule::Form::zero_based: days = new_year + rule.day; break;
    case support::DayRule::Form::julian:
        days = new_year + rule.day - 1 + (reference::is_leap(year) && rule.day >= 60 ? 1 : 0);
        break;
    case support::DayRule::Form::month_week_day: {
        // The w-th such weekday, counted day by day; the last one for week 5.
        int seen = 0;
        const wide first = reference::days_from_civil(year, rule.month, 1);
        for (int day = 0; day < reference::month_length(year, rule.month); ++day) {
            if (reference::weekday(first + day) != rule.weekday) continue;
            days = first + day;
            if (++seen == rule.week) break;
        }
        break;
    }
    }
    return days * reference::seconds_per_day;
}

struct RuleChanges {
    wide start, end, year_begin, year_end;
    bool wraps;
};

inline RuleChanges rule_changes(const std::vector<support::LocalTimeType>& types, const support::ZoneRule& rule,
                                wide year) {
    const wide standard_west = -static_cast<wide>(types[rule.standard_index].utc_offset);
    const wide daylight_west = -static_cast<wide>(types[rule.daylight_index].utc_offset);
    RuleChanges changes{};
    changes.start = rule_date(rule.start, year) + rule.start.time + standard_west;
    changes.end = rule_date(rule.end, year) + rule.end.time + daylight_west;
    changes.wraps = changes.end < changes.start;
    const wide shift = changes.wraps ? daylight_west : standard_west;
    changes.year_begin = reference::days_from_civil(year, 1, 1) * reference::seconds_per_day + shift;
    changes.year_end = reference::days_from_civil(year + 1, 1, 1) * reference::seconds_per_day + shift;
    return changes;
}

inline wide utc_year(std::int64_t instant) {
    return reference::civil_from_days(reference::floor_div(instant, reference::seconds_per_day)).year;
}

// The index of the type a rule gives at an instant, year by year.
inline std::size_t rule_type_index(const std::vector<support::LocalTimeType>& types, const support::ZoneRule& rule,
                                   std::int64_t instant) {
    if (rule.has_one_type()) return rule.standard_index;
    wide year = utc_year(instant);
    for (int attempt = 0;; ++attempt) {
        const RuleChanges changes = rule_changes(types, rule, year);
        if (attempt == 1 || (instant >= changes.year_begin && instant < changes.year_end)) {
            const bool in_daylight = changes.wraps ? (instant < changes.end || instant >= changes.start)
                                                   : (instant >= changes.start && instant < changes.end);
            return in_daylight ? rule.daylight_index : rule.standard_index;
        }
        year += instant < changes.year_begin ? -1 : 1;
    }
}

// The type before the first transition.
inline std::size_t first_type_index(const support::TimeZone& zone) {
    const auto& types = zone.types();
    const auto& transitions = zone.transitions();
    const bool first_used = std::any_of(transitions.begin(), transitions.end(),
                                        [](const support::Transition& each) { return each.type_index == 0; });
    if (!first_used) return 0;
    const std::size_t first_transition_type = transitions.front().type_index;
    if (types[first_transition_type].is_daylight)
        for (std::size_t index = first_transition_type; index-- > 0;)
            if (!types[index].is_daylight) return index;
    for (std::size_t index = 0; index < types.size(); ++index)
        if (!types[index].is_daylight) return index;
    return 0;
}

inline bool non_decreasing(const std::vector<support::Transition>& transitions) {
    for (std::size_t i = 1; i < transitions.size(); ++i)
        if (transitions[i].instant < transitions[i - 1].instant) return false;
    return true;
}

// The index of the zone's type at an instant, the transitions read one by
// one; none between the first and the last transition of transitions out
// of order, where only the bisection defines the answer.
inline std::optional<std::size_t> zone_type_index(const support::TimeZone& zone, std::int64_t instant) {
    const auto& transitions = zone.transitions();
    const auto from_rule = [&] { return rule_type_index(zone.types(), *zone.rule(), instant); };
    if (transitions.empty()) return zone.rule() ? from_rule() : first_type_index(zone);
    if (instant < transitions.front().instant) return first_type_index(zone);
    if (instant >= transitions.back().instant) return zone.rule() ? from_rule() : transitions.back().type_index;
    if (!non_decreasing(transitions)) return std::nullopt;
    std::size_t in_force = 0;
    for (std::size_t i = 0; i < transitions.size(); ++i)
        if (transitions[i].instant <= instant) in_force = i;
    return transitions[in_force].type_index;
}

inline bool same_day_rule(const support::DayRule& a, const support::DayRule& b) {
    return a.form == b.form && a.day == b.day && a.month == b.month && a.week == b.week && a.weekday == b.weekday &&
           a.time == b.time;
}

inline bool same_rule(const std::optional<support::ZoneRule>& a, const std::optional<support::ZoneRule>& b) {
    if (!a || !b) return !a && !b;
    return a->standard_index == b->standard_index && a->daylight_index == b->daylight_index &&
           same_day_rule(a->start, b->start) && same_day_rule(a->end, b->end);
}

// Equal in every part: name, types, transitions and rule.
inline bool same_zone(const support::TimeZone& a, const support::TimeZone& b) {
    return a == b && a.types() == b.types() && same_rule(a.rule(), b.rule());
}

inline std::int64_t clamped(wide value) { return static_cast<std::int64_t>(std::clamp<wide>(value, earliest, latest)); }

// An instant with its two neighbours, held on the time line.
inline void add_around(std::vector<std::int64_t>& instants, wide instant) {
    for (const wide step : {-1, 0, 1}) instants.push_back(clamped(instant + step));
}

// Where a rule changes in a year, and where that local year begins.
inline void add_rule_changes(std::vector<std::int64_t>& instants, const std::vector<support::LocalTimeType>& types,
                             const support::ZoneRule& rule, wide year) {
    if (rule.has_one_type()) return;
    const RuleChanges changes = rule_changes(types, rule, year);
    for (const wide instant : {changes.start, changes.end, changes.year_begin}) add_around(instants, instant);
}

// Instants worth asking about: the ends of the time line, the edges of some
// transitions and the rule's changes near them and in the years of `seeds`.
inline std::vector<std::int64_t> instants_to_ask(const support::TimeZone& zone,
                                                 const std::vector<std::int64_t>& seeds) {
    std::vector<std::int64_t> instants = {earliest, earliest + 1, -1, 0, 1, latest - 1, latest};
    const auto& transitions = zone.transitions();
    const std::size_t count = transitions.size();
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, count / 3, count / 2, count - 2, count - 1})
        if (i < count) add_around(instants, transitions[i].instant);
    std::vector<wide> years = {1970, 2038};
    if (count > 0) years.push_back(utc_year(transitions.back().instant));
    for (const std::int64_t seed : seeds) {
        add_around(instants, seed);
        years.push_back(utc_year(seed));
    }
    if (zone.rule())
        for (const wide year : years)
            for (const wide step : {-1, 0, 1}) add_rule_changes(instants, zone.types(), *zone.rule(), year + step);
    return instants;
}

inline std::string zone_message(const support::TimeZone& zone, std::int64_t instant, const std::string& what) {
    return what + " at " + std::to_string(instant) + " in a zone of " + std::to_string(zone.types().size()) +
           " types, " + std::to_string(zone.transitions().size()) + " transitions" +
           (zone.rule() ? ", with a rule" : ", without a rule");
}

// Asks the zone about every instant, forwards and then backwards so that
// the remembered answer is put to use, and checks each answer.
inline void check_zone(const support::TimeZone& zone, const std::vector<std::int64_t>& seeds) {
    const support::TimeZone pristine = zone;
    const auto& types = zone.types();
    FUZZ_REQUIRE(!types.empty(), "a zone without types");
    FUZZ_REQUIRE(support::first_type(zone) == types[first_type_index(zone)], "first_type differs from the reference");

    std::vector<std::int64_t> instants = instants_to_ask(zone, seeds);
    std::vector<std::int64_t> backwards(instants.rbegin(), instants.rend());
    instants.insert(instants.end(), backwards.begin(), backwards.end());
    for (const std::int64_t instant : instants) {
        const support::LocalTimeType& answer = support::zone_type_at(zone, instant);
        FUZZ_REQUIRE(&answer >= types.data() && &answer < types.data() + types.size(),
                     zone_message(zone, instant, "an answer that is none of the zone's types"));
        const std::optional<std::size_t> expected = zone_type_index(zone, instant);
        if (expected)
            FUZZ_REQUIRE(answer == types[*expected], zone_message(zone, instant,
                                                                  "zone_type_at differs from the plain reading (type " +
                                                                      std::to_string(&answer - types.data()) +
                                                                      ", expected " + std::to_string(*expected) + ")"));
        support::TimeZone fresh = pristine;
        FUZZ_REQUIRE(answer == support::zone_type_at(fresh, instant),
                     zone_message(zone, instant, "the remembered answer differs from a fresh one"));
    }
}

}  // namespace fuzz
