#pragma once
// For tests only: what a time zone was built from, and the type before its
// first transition. The program asks a zone nothing but zone_type_at and
// equality.
#include <optional>
#include <string>
#include <vector>

#include "support/time/time_zone.h"

namespace support {

struct TimeZoneTesting {
    static const std::string& name(const TimeZone& zone) { return zone.name_; }
    static const std::vector<LocalTimeType>& types(const TimeZone& zone) { return zone.types_; }
    static const std::vector<Transition>& transitions(const TimeZone& zone) { return zone.transitions_; }
    static const std::optional<ZoneRule>& rule(const TimeZone& zone) { return zone.rule_; }
    static const LocalTimeType& first_type(const TimeZone& zone) { return zone.types_[zone.first_type_index()]; }
};

}  // namespace support
