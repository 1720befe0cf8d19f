#pragma once
// A time zone as zone data describe it: local time types, transitions
// between them and an optional rule for the time after the last one; and the
// local time type of a zone at an instant.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/time/zone_rule.h"

namespace support {

inline constexpr std::string_view malformed_zone_message = "Malformed time zone information";

class InvalidZoneData : public Error {
public:
    explicit InvalidZoneData(std::string message = std::string(malformed_zone_message),
                             std::exception_ptr cause = nullptr);
    std::string_view kind_name() const noexcept override { return "InvalidZoneData"; }
};

struct Transition {
    std::int64_t instant;     // Unix seconds
    std::uint8_t type_index;  // the type in force from this instant on
    bool operator==(const Transition&) const = default;
};

class TimeZone {
public:
    // Raises InvalidZoneData without any type, or with an index (of a
    // transition or of the rule) that names no type.
    TimeZone(std::string name, std::vector<LocalTimeType> types, std::vector<Transition> transitions,
             std::optional<ZoneRule> rule);

    // The same zone, or equal names, types and transitions (the rule aside).
    bool operator==(const TimeZone& other) const;

    // What the zone was built from; the types in their order, with any that
    // the rule added after those of the zone data.
    const std::string& name() const noexcept { return name_; }
    const std::vector<LocalTimeType>& types() const noexcept { return types_; }
    const std::vector<Transition>& transitions() const noexcept { return transitions_; }
    const std::optional<ZoneRule>& rule() const noexcept { return rule_; }

private:
    friend const LocalTimeType& zone_type_at(const TimeZone& zone, std::int64_t instant);
    friend const LocalTimeType& first_type(const TimeZone& zone);

    // A type index with the instants (inclusive) for which it holds;
    // empty when first > last.
    struct Answer {
        std::size_t type_index;
        std::int64_t first;
        std::int64_t last;
        bool holds_at(std::int64_t instant) const { return instant >= first && instant <= last; }
    };
    Answer search(std::int64_t instant) const;
    Answer search_transitions(std::int64_t instant) const;
    // The type before the first transition.
    std::size_t first_type_index() const;

    std::string name_;
    std::vector<LocalTimeType> types_;
    std::vector<Transition> transitions_;
    std::optional<ZoneRule> rule_;
    bool transitions_ascending_;
    mutable Answer last_answer_;
};

// The local time type in force at an instant (Unix seconds).
const LocalTimeType& zone_type_at(const TimeZone& zone, std::int64_t instant);
// The local time type before the zone's first transition.
const LocalTimeType& first_type(const TimeZone& zone);

// Zones are shared, never copied: a time refers to the zone it is shown in.
using ZoneReference = std::shared_ptr<const TimeZone>;

// The zone named "UTC" with the one type "UTC" at offset 0; one instance.
const ZoneReference& utc_zone();

}  // namespace support
