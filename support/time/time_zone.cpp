/*
 * Checks and holds the data of a time zone and finds the local time type in force at an instant.
 * The constructor proves every type index, so the lookups use them unchecked. zone_type_at first
 * tries the answer kept from the last lookup; failing that, search chooses between the time before
 * the first transition, the bisection, and the rule or last type after the last transition. Each
 * answer carries the range of instants it holds for, which is what makes it reusable.
 */
#include "support/time/time_zone.h"

#include <algorithm>
#include <limits>

namespace support {

InvalidZoneData::InvalidZoneData(std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)) {}

namespace {

constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

// Strictly ascending: instants 10, 20, 20 fail, as the equal pair counts as out of order. No
// transitions, or a single one, pass.
bool ascending(const std::vector<Transition>& transitions) {
    return std::adjacent_find(transitions.begin(), transitions.end(), [](const Transition& a, const Transition& b) {
               return a.instant >= b.instant;
           }) == transitions.end();
}

}  // namespace

// Members are initialised in the order of their declaration, so ascending() sees the transitions
// already moved into transitions_.
TimeZone::TimeZone(std::string name, std::vector<LocalTimeType> types, std::vector<Transition> transitions,
                   std::optional<ZoneRule> rule)
    : name_(std::move(name)), types_(std::move(types)), transitions_(std::move(transitions)), rule_(std::move(rule)),
      transitions_ascending_(ascending(transitions_)) {
    if (types_.empty()) throw InvalidZoneData();
    for (const Transition& transition : transitions_)
        if (transition.type_index >= types_.size()) throw InvalidZoneData();
    if (rule_ && (rule_->standard_index >= types_.size() || rule_->daylight_index >= types_.size()))
        throw InvalidZoneData();
    // A single type holds for all time, so such a zone never searches. Otherwise the range 1 to 0
    // is empty and makes the first lookup search. first_type_index() reads types_ through a
    // transition's index, so this has to follow the checks.
    last_answer_ = types_.size() == 1 ? Answer{0, earliest, latest} : Answer{first_type_index(), 1, 0};
}

bool TimeZone::operator==(const TimeZone& other) const {
    return this == &other || (name_ == other.name_ && types_ == other.types_ && transitions_ == other.transitions_);
}

std::size_t TimeZone::first_type_index() const {
    // Type 0 stands for the time before the first transition unless a transition uses it too.
    // Without transitions this returns 0, so front() below is never reached on an empty list.
    const bool first_type_used = std::any_of(transitions_.begin(), transitions_.end(),
                                             [](const Transition& transition) { return transition.type_index == 0; });
    if (!first_type_used) return 0;
    const std::size_t first_transition_type = transitions_.front().type_index;
    if (types_[first_transition_type].is_daylight) {
        // Looks for the nearest standard type below the first transition's daylight type. With
        // types standard, standard, daylight and a first transition to 2, index 1 is tried first
        // and returned.
        for (std::size_t index = first_transition_type; index-- > 0;)
            if (!types_[index].is_daylight) return index;
    }
    for (std::size_t index = 0; index < types_.size(); ++index)
        if (!types_[index].is_daylight) return index;
    return 0;
}

// Bisection for an instant from the first transition on and before the
// last one: the transition before the first one later than the instant.
// Written out rather than std::upper_bound, whose precondition (sorted
// instants) zone data need not meet.
TimeZone::Answer TimeZone::search_transitions(std::int64_t instant) const {
    std::size_t low = 0, high = transitions_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (instant < transitions_[middle].instant)
            high = middle;
        else
            low = middle + 1;
    }
    // For transitions at 10, 20 and 30 and the instant 25, low ends at 2: the transition at 20 is
    // in force and the answer holds from 20 to 29.
    const Transition& in_force = transitions_[low == 0 ? 0 : low - 1];
    const std::int64_t next = low == transitions_.size() ? latest : transitions_[low].instant - 1;
    return {in_force.type_index, in_force.instant, next};
}

TimeZone::Answer TimeZone::search(std::int64_t instant) const {
    const auto from_rule = [&](std::int64_t first) {
        const RulePeriod period = rule_period_at(types_, *rule_, instant);
        // A rule period may begin before the last transition, where the transitions decide. With
        // that transition at 1000, a period from 400 to 2000 is kept as 1000 to 2000.
        return Answer{period.type_index, std::max(period.first, first), period.last};
    };
    if (transitions_.empty()) return rule_ ? from_rule(earliest) : Answer{first_type_index(), earliest, latest};
    const Transition& first = transitions_.front();
    const Transition& last = transitions_.back();
    if (instant < first.instant) return {first_type_index(), earliest, first.instant - 1};
    if (instant >= last.instant) return rule_ ? from_rule(last.instant) : Answer{last.type_index, last.instant, latest};
    return search_transitions(instant);
}

const LocalTimeType& zone_type_at(const TimeZone& zone, std::int64_t instant) {
    // Instants within the range of the last answer need no search. The returned reference points
    // into the zone and is valid only as long as the zone lives.
    if (!zone.last_answer_.holds_at(instant)) {
        TimeZone::Answer answer = zone.search(instant);
        // Out of order, the neighbours of a transition say nothing of its range.
        if (!zone.transitions_ascending_) answer.first = answer.last = instant;
        zone.last_answer_ = answer;
    }
    return zone.types_[zone.last_answer_.type_index];
}

const LocalTimeType& first_type(const TimeZone& zone) { return zone.types_[zone.first_type_index()]; }

const ZoneReference& utc_zone() {
    static const ZoneReference zone = std::make_shared<const TimeZone>(
        "UTC", std::vector<LocalTimeType>{{"UTC", 0, false}}, std::vector<Transition>{}, std::nullopt);
    return zone;
}

}  // namespace support
