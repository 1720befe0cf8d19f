// Fuzz target: the timestamp of an entry name, its UTC date, grouping
// directory and destination path, against a plain reading of the name:
// exact for ASCII names, and for others the only outcomes the reader
// documents.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "calvane/timestamp.h"
#include "calvane/timestamp_testing.h"
#include "fuzz/check.h"
#include "support/time/calendar.h"

namespace {

using calvane::GroupingMode;
using calvane::Timestamp;

// 9999-12-31 23:59:59 UTC. check_destination demands a date up to this second and a refusal from
// the next one on.
constexpr Timestamp last_second_of_9999 = 253402300799;

// Neither a timestamp nor an error means a readable name that carries no timestamp.
struct Reading {
    std::optional<Timestamp> timestamp;
    std::string error;  // kind and message of an unreadable name
};

// Brings both ways of reading a name into one form so that they can be compared. Only
// InvalidEntryName becomes a result; another exception leaves the target and counts as a crash.
Reading read(std::string_view name, bool own_pattern_without_jit) {
    try {
        if (own_pattern_without_jit) return {calvane::detail::read_with_own_pattern(name, false).timestamp, ""};
        return {calvane::parse_timestamp(name), ""};
    } catch (const calvane::InvalidEntryName& error) {
        // The checks below match this text from its start, so its form must change together with
        // their prefixes.
        return {std::nullopt, std::string(error.kind_name()) + ": " + error.message()};
    }
}

// 10 to 13 ASCII digits and "_" at the start: the timestamp, milliseconds
// cut to seconds. Decides every name made of ASCII alone.
std::optional<Timestamp> ascii_timestamp(std::string_view name) {
    // Counting stops at 14, which is enough to tell a run that is too long and keeps the value
    // below to 13 digits.
    std::size_t digits = 0;
    while (digits < name.size() && digits < 14 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // The size is compared before name[digits] is read, so "1234567890" with nothing after it
    // stays within bounds.
    if (digits < 10 || digits > 13 || digits == name.size() || name[digits] != '_') return std::nullopt;
    Timestamp value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (name[i] - '0');
    // The value decides, not the number of digits: 0999999999999 has 13 digits and stays
    // 999999999999 seconds, while 1000000000000 becomes 1000000000.
    return value >= 1000000000000 ? value / 1000 : value;
}

bool is_ascii(std::string_view name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// "Invalid Int64" names the digits before a "_": 10 to 13 decimal digits at
// the start of the name, one at least outside ASCII.
void check_invalid_digits(std::string_view name, const std::string& error) {
    const std::string prefix = "InvalidInt64: Invalid Int64: \"";
    // The prefix ends in a quote itself, so the size test makes sure that the last quote is a
    // second one. It also leaves at least one byte of digits.
    FUZZ_REQUIRE(error.starts_with(prefix) && error.back() == '"' && error.size() > prefix.size(),
                 "an undocumented error for a valid name: " + error);
    const std::string digits = error.substr(prefix.size(), error.size() - prefix.size() - 1);
    // starts_with comes first because it proves the name long enough for substr, which throws
    // beyond the end.
    FUZZ_REQUIRE(name.starts_with(digits) && name.substr(digits.size(), 1) == "_" && !is_ascii(digits),
                 "the digits named are not those before the \"_\": " + error);
    const std::optional<std::u32string> code_points = fuzz::decode_utf8(digits);
    // Code points are counted, not bytes: ten Arabic-Indic digits take 20 bytes.
    FUZZ_REQUIRE(code_points && code_points->size() >= 10 && code_points->size() <= 13,
                 "not 10 to 13 digits: " + error);
    for (const char32_t code_point : *code_points)
        FUZZ_REQUIRE(utf8proc_category(static_cast<utf8proc_int32_t>(code_point)) == UTF8PROC_CATEGORY_ND,
                     "not a decimal digit in: " + error);
}

// The reading of a name against what it must be.
void check_reading(std::string_view name, const Reading& reading) {
    const std::string shown = "'" + std::string(name) + "'";
    const bool valid = fuzz::decode_utf8(name).has_value();
    // One invalid byte refuses the whole name, even after a good timestamp, as in
    // "1234567890_\xff". This must therefore come before the digits are looked at.
    if (!valid) {
        FUZZ_REQUIRE(reading.error.starts_with("RegexMatchError: Regex match error: UTF-8 error: "),
                     "invalid UTF-8 not refused in " + shown + ": " + reading.error);
        return;
    }
    const std::optional<Timestamp> expected = ascii_timestamp(name);
    // An ASCII timestamp settles the matter whatever follows the underscore. An ASCII name without
    // one must give neither a timestamp nor an error.
    if (expected || is_ascii(name)) {
        FUZZ_REQUIRE(reading.error.empty() && reading.timestamp == expected,
                     "another timestamp for " + shown + ": " +
                         (reading.timestamp ? std::to_string(*reading.timestamp) : "none " + reading.error));
        return;
    }
    // Beyond ASCII only a digit run with digits of other scripts fails, and
    // no timestamp is read but from ASCII digits.
    FUZZ_REQUIRE(!reading.timestamp, "a timestamp from other digits in " + shown);
    // No error is right as well, for instance for a name of letters outside ASCII.
    if (!reading.error.empty()) check_invalid_digits(name, reading.error);
}

// Keeps the root and a target with a closing slash from getting two: "/" and "2020" give "/2020".
std::string joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

void check_destination(std::string_view name, Timestamp timestamp) {
    // Twelve nines are the most that can come out, as larger values have been divided by 1000.
    FUZZ_REQUIRE(timestamp >= 0 && timestamp <= 999999999999, "a timestamp out of range: " + std::to_string(timestamp));
    std::optional<support::CivilDate> date;
    try {
        date = calvane::utc_date(timestamp);
    } catch (const support::InvalidTime& error) {
        // A refusal is accepted only after the year 9999, and the check after the catch rejects a
        // date there, so together they fix the border to the second.
        FUZZ_REQUIRE(timestamp > last_second_of_9999 && error.message() == "Invalid time: seconds out of range",
                     "utc_date refused " + std::to_string(timestamp) + ": " + error.message());
        return;
    }
    FUZZ_REQUIRE(timestamp <= last_second_of_9999, "a date after 9999 for " + std::to_string(timestamp));
    // Plain division finds the day because the timestamp is known not to be negative; 253402300799
    // falls on day 2932896.
    const fuzz::reference::Date expected = fuzz::reference::civil_from_days(timestamp / 86400);
    FUZZ_REQUIRE(date->year == expected.year && date->month == expected.month && date->day == expected.day,
                 "another date for " + std::to_string(timestamp));

    // Months and days carry no leading zero: 8 March 2020 is grouped under "2020/3/8".
    const std::string year = std::to_string(date->year), month = std::to_string(date->month),
                      day = std::to_string(date->day);
    for (const std::string target : {"/", "/target", "/target/"}) {
        const std::string by_year = joined(target, year);
        const std::string by_month = by_year + "/" + month;
        const std::string by_day = by_month + "/" + day;
        // The first pair names its type because the type of the list is deduced from it; the bare
        // braces after it have none.
        for (const auto& [mode, directory] :
             {std::pair{GroupingMode::year, by_year}, {GroupingMode::month, by_month}, {GroupingMode::day, by_day}}) {
            const std::string grouping = calvane::grouping_directory(target, mode, *date);
            FUZZ_REQUIRE(grouping == directory, "grouping directory '" + grouping + "', expected '" + directory + "'");
            const std::string destination = calvane::destination_path(grouping, name);
            // Each directory ends in a number, never in a slash, so exactly one slash is due
            // before the unchanged name.
            FUZZ_REQUIRE(destination == directory + "/" + std::string(name),
                         "destination path '" + destination + "' from '" + grouping + "'");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const Reading reading = read(name, false);
    check_reading(name, reading);
    const Reading without_jit = read(name, true);
    // The first reading has already been checked, so being equal to it is all that the second has
    // to prove.
    FUZZ_REQUIRE(without_jit.timestamp == reading.timestamp && without_jit.error == reading.error,
                 "the reading without the JIT differs for '" + std::string(name) + "'");
    if (reading.timestamp) check_destination(name, *reading.timestamp);
    return 0;
}
