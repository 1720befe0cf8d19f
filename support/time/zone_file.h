#pragma once
// Time zones read from TZif zone files (versions 1 to 4) and from zone
// archives (ZIP archives of stored members), and the local time type of a
// zone at an instant.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/time/byte_stream.h"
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

    const std::string& name() const noexcept { return name_; }
    const std::vector<LocalTimeType>& types() const noexcept { return types_; }
    const std::vector<Transition>& transitions() const noexcept { return transitions_; }
    const std::optional<ZoneRule>& rule() const noexcept { return rule_; }

    // The same zone, or equal names, types and transitions (the rule aside).
    bool operator==(const TimeZone& other) const;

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
    std::size_t first_type_index() const;

    std::string name_;
    std::vector<LocalTimeType> types_;
    std::vector<Transition> transitions_;
    std::optional<ZoneRule> rule_;
    bool transitions_ascending_;
    mutable Answer last_answer_;
};

// Reads zone data from the stream's current position; every failure,
// a read error included, is InvalidZoneData.
TimeZone read_zone_file(std::string name, ByteStream& stream);
TimeZone read_zone_file(std::string name, std::string_view bytes);

// The zone of the archive's member named `zone_name`, or none. Raises
// InvalidZoneData for a damaged archive and IOError when it ends early.
std::optional<TimeZone> read_zone_archive(std::string_view zone_name, const std::string& archive_path);
std::optional<TimeZone> read_zone_archive(std::string_view zone_name, ByteStream& archive,
                                          const std::string& archive_path);

// The local time type in force at an instant (Unix seconds).
const LocalTimeType& zone_type_at(const TimeZone& zone, std::int64_t instant);
// The local time type before the zone's first transition.
const LocalTimeType& first_type(const TimeZone& zone);

}  // namespace support
