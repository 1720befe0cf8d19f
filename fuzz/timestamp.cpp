// Fuzz target: the timestamp of an entry name, its UTC date, grouping
// directory and destination path, against a plain reading of the name:
// exact for ASCII names, and for others the only outcomes the reader
// documents. The reader, which lets the pattern library skip its UTF-8
// check for a name of ASCII alone, must also agree with a match that
// always checks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include "calvane/destination.h"
#include "calvane/timestamp.h"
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

template <typename Read>
Reading read(std::string_view name, Read read_name) {
    try {
        return {read_name(name), ""};
    } catch (const calvane::InvalidEntryName& error) {
        return {std::nullopt, std::string(error.kind_name()) + ": " + error.message()};
    }
}

Reading read_with_parse_timestamp(std::string_view name) { return read(name, calvane::parse_timestamp); }

Reading read_without_jit(std::string_view name) {
    static calvane::TimestampReader reader(calvane::TimestampReader::Jit::off);
    return read(name, [](std::string_view text) { return reader.read(text); });
}

// The pattern, compiled here as the reader compiles it, matched with the
// library's UTF-8 check of the whole name every time.
class CheckedMatch {
public:
    CheckedMatch() {
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("^\\d{10,13}_"), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_UCP | PCRE2_DUPNAMES, &error_code, &error_offset, nullptr);
        FUZZ_REQUIRE(code_, "the pattern does not compile");
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        FUZZ_REQUIRE(data_, "no match data");
    }
    ~CheckedMatch() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    CheckedMatch(const CheckedMatch&) = delete;
    CheckedMatch& operator=(const CheckedMatch&) = delete;

    // The result of the match, and for a match the length of its digits.
    int match(std::string_view name, std::size_t& digits) {
        const int result =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0, data_, nullptr);
        if (result > 0) digits = pcre2_get_ovector_pointer(data_)[1] - 1;
        return result;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

std::string library_message(int error_code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
    return length < 0 ? "" : std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool is_ascii(std::string_view name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The timestamp that a text of ASCII digits gives, milliseconds cut to seconds.
Timestamp seconds_of(std::string_view digits) {
    Timestamp value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value >= 1000000000000 ? value / 1000 : value;
}

// What the reader must give for a name, made from the checked match.
Reading checked_reading(std::string_view name) {
    static CheckedMatch checked;
    std::size_t digits = 0;
    const int result = checked.match(name, digits);
    if (result == PCRE2_ERROR_NOMATCH) return {};
    if (result < 0) {
        FUZZ_REQUIRE(result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21,
                     "the checked match failed otherwise: " + library_message(result));
        return {std::nullopt, "RegexMatchError: Regex match error: " + library_message(result)};
    }
    const std::string_view digit_text = name.substr(0, digits);
    if (!is_ascii(digit_text))
        return {std::nullopt, "InvalidInt64: Invalid Int64: \"" + std::string(digit_text) + "\""};
    return {seconds_of(digit_text), ""};
}

// 10 to 13 ASCII digits and "_" at the start: the timestamp, milliseconds
// cut to seconds. Decides every name made of ASCII alone.
std::optional<Timestamp> ascii_timestamp(std::string_view name) {
    std::size_t digits = 0;
    while (digits < name.size() && digits < 14 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits < 10 || digits > 13 || digits == name.size() || name[digits] != '_') return std::nullopt;
    return seconds_of(name.substr(0, digits));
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

// The walk's destinations, kept from one input to the next as the walk keeps
// them from one entry to the next, give what the plain functions give, and
// refuse a date out of range as utc_date does.
void check_walk_destinations(std::string_view name, Timestamp timestamp,
                             const std::optional<support::CivilDate>& date) {
    struct ModeDestinations {
        GroupingMode mode;
        calvane::Destinations destinations;
    };
    static ModeDestinations by_mode[] = {{GroupingMode::year, {"/target", GroupingMode::year}},
                                         {GroupingMode::month, {"/target", GroupingMode::month}},
                                         {GroupingMode::day, {"/target", GroupingMode::day}}};
    for (auto& [mode, destinations] : by_mode) {
        try {
            destinations.place(timestamp, name);
        } catch (const support::InvalidTime&) {
            FUZZ_REQUIRE(!date, "the walk refused the date of " + std::to_string(timestamp));
            continue;
        }
        FUZZ_REQUIRE(date, "the walk placed " + std::to_string(timestamp) + ", out of range");
        const std::string grouping = calvane::grouping_directory("/target", mode, *date);
        FUZZ_REQUIRE(
            destinations.grouping_directory() == grouping,
            "the walk's grouping directory '" + destinations.grouping_directory() + "', expected '" + grouping + "'");
        FUZZ_REQUIRE(destinations.destination_path() == calvane::destination_path(grouping, name),
                     "the walk's destination path '" + destinations.destination_path() + "'");
    }
}

void check_destination(std::string_view name, Timestamp timestamp) {
    FUZZ_REQUIRE(timestamp >= 0 && timestamp <= 999999999999, "a timestamp out of range: " + std::to_string(timestamp));
    std::optional<support::CivilDate> date;
    try {
        date = calvane::utc_date(timestamp);
    } catch (const support::InvalidTime& error) {
        FUZZ_REQUIRE(timestamp > last_second_of_9999 && error.message() == "Invalid time: seconds out of range",
                     "utc_date refused " + std::to_string(timestamp) + ": " + error.message());
        return check_walk_destinations(name, timestamp, date);
    }
    FUZZ_REQUIRE(timestamp <= last_second_of_9999, "a date after 9999 for " + std::to_string(timestamp));
    const fuzz::reference::Date expected = fuzz::reference::civil_from_days(timestamp / 86400);
    FUZZ_REQUIRE(date->year == expected.year && date->month == expected.month && date->day == expected.day,
                 "another date for " + std::to_string(timestamp));
    check_walk_destinations(name, timestamp, date);

    const std::string year = std::to_string(date->year), month = std::to_string(date->month),
                      day = std::to_string(date->day);
    for (const std::string target : {"/", "/target", "/target/"}) {
        const std::string by_year = joined(target, year);
        const std::string by_month = by_year + "/" + month;
        const std::string by_day = by_month + "/" + day;
        for (const auto& [mode, directory] :
             {std::pair{GroupingMode::year, by_year}, {GroupingMode::month, by_month}, {GroupingMode::day, by_day}}) {
            const std::string grouping = calvane::grouping_directory(target, mode, *date);
            FUZZ_REQUIRE(grouping == directory, "grouping directory '" + grouping + "', expected '" + directory + "'");
            const std::string destination = calvane::destination_path(grouping, name);
            FUZZ_REQUIRE(destination == directory + "/" + std::string(name),
                         "destination path '" + destination + "' from '" + grouping + "'");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const Reading reading = read_with_parse_timestamp(name);
    check_reading(name, reading);
    const Reading without_jit = read_without_jit(name);
    FUZZ_REQUIRE(without_jit.timestamp == reading.timestamp && without_jit.error == reading.error,
                 "the reading without the JIT differs for '" + std::string(name) + "'");
    const Reading checked = checked_reading(name);
    FUZZ_REQUIRE(checked.timestamp == reading.timestamp && checked.error == reading.error,
                 "the reading differs from the checked match for '" + std::string(name) + "': " + checked.error);
    if (reading.timestamp) check_destination(name, *reading.timestamp);
    return 0;
}
