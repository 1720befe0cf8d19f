#pragma once
// What the fuzz targets share: a failed check that stops the run with a
// finding, a strict UTF-8 reading, the calendar written out plainly, and
// the input cut into the pieces a target needs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A wrong answer is a finding like a crash: say what was wrong and abort,
// so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

// Checks a condition; the message is only made when the check fails.
#define FUZZ_REQUIRE(condition, message)         \
    do {                                         \
        if (!(condition)) ::fuzz::fail(message); \
    } while (false)

namespace fuzz {

// The length of the RFC 3629 UTF-8 sequence at `at`, with its code point,
// or 0 when no well-formed sequence starts there. Written from the RFC's
// table of well-formed byte sequences, apart from the program's decoder.
inline std::size_t utf8_sequence(std::string_view bytes, std::size_t at, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    if (lead <= 0x7F) {
        code_point = lead;
        return 1;
    }
    if (in(lead, 0xC2, 0xDF) && left >= 2 && in(byte(1), 0x80, 0xBF)) {
        code_point = (lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        return 2;
    }
    if (in(lead, 0xE0, 0xEF) && left >= 3) {
        const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
        if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF)) return 0;
        code_point = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        return 3;
    }
    if (in(lead, 0xF0, 0xF4) && left >= 4) {
        const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
        if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) return 0;
        code_point = (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

// The code points of valid UTF-8, or none.
inline std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string code_points;
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code_point = 0;
        const std::size_t length = utf8_sequence(bytes, at, code_point);
        if (length == 0) return std::nullopt;
        code_points += code_point;
        at += length;
    }
    return code_points;
}

inline std::string encode_utf8(char32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// The proleptic Gregorian calendar on days since 1970-01-01, for any day
// an instant of 64 bits can reach (H. Hinnant's algorithms, in 128 bits).
namespace reference {

__extension__ typedef __int128 wide;

inline constexpr wide seconds_per_day = 86400;

inline wide floor_div(wide a, wide b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

inline bool is_leap(wide year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int month_length(wide year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

inline wide days_from_civil(wide year, int month, int day) {
    const wide y = month <= 2 ? year - 1 : year;
    const wide era = floor_div(y, 400);
    const wide year_of_era = y - era * 400;
    const int shifted_month = month > 2 ? month - 3 : month + 9;
    const wide day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const wide day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct Date {
    wide year;
    int month;
    int day;
};

inline Date civil_from_days(wide days) {
    const wide z = days + 719468;
    const wide era = floor_div(z, 146097);
    const wide day_of_era = z - era * 146097;
    const wide year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const wide day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const wide mp = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 is Sunday; 1970-01-01 was a Thursday.
inline int weekday(wide days) {
    const wide w = (days + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

}  // namespace reference

// The input taken apart from its front: bytes, numbers and lines.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::string_view rest() const { return rest_; }

    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    // Eight bytes, big-endian, as many as there are.
    std::int64_t instant() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 8 | byte();
        return static_cast<std::int64_t>(value);
    }

    // The bytes up to the first line feed (which is used up), or all.
    std::string_view line() {
        const std::size_t end = rest_.find('\n');
        const std::string_view taken = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return taken;
    }

private:
    std::string_view rest_;
};

}  // namespace fuzz
