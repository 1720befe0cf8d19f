#pragma once
// Where one entry belongs: the timestamp at the start of its name, the UTC
// date, the grouping directory and the destination path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calvane/settings.h"
#include "support/errors.h"
#include "support/time/calendar.h"

namespace calvane {

using Timestamp = std::int64_t;

// A name that cannot be read: not valid UTF-8, or a digit run holding a
// decimal digit outside ASCII. It fails that entry alone.
class InvalidEntryName : public support::NamedError {
public:
    using support::NamedError::NamedError;
};

// Any other failure of the pattern library; it ends the run.
class RegexError : public support::NamedError {
public:
    explicit RegexError(std::string message) : NamedError("RegexError", std::move(message)) {}
};

// The timestamp of a name that starts with 10 to 13 decimal digits and "_"
// (a value of 1000000000000 or more counts as milliseconds), or none.
std::optional<Timestamp> parse_timestamp(std::string_view name);

// The UTC date of a timestamp; InvalidTime after 9999-12-31T23:59:59.
support::CivilDate utc_date(Timestamp timestamp);

// The target directory joined with the year, then the month and the day as
// the mode asks, each without leading zeros.
std::string grouping_directory(std::string_view target_directory, GroupingMode mode, const support::CivilDate& date);

std::string destination_path(std::string_view grouping_directory, std::string_view name);

}  // namespace calvane
