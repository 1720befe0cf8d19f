#include "support/time/local_time.h"

#include <cerrno>
#include <ctime>

#include "support/time/local_zone.h"

namespace support {

Time::Time(std::int64_t seconds, std::int32_t nanoseconds, ZoneReference zone)
    : seconds_(seconds), zone_(std::move(zone)) {
    std::int64_t unix_seconds = 0, wall = 0;
    if (__builtin_sub_overflow(seconds, unix_epoch_on_calendar, &unix_seconds) ||
        __builtin_add_overflow(seconds, zone_type_at(*zone_, unix_seconds).utc_offset, &wall) || wall < 0 ||
        wall > last_calendar_second)
        throw InvalidTime("Invalid time: seconds out of range");
    if (nanoseconds < 0 || nanoseconds >= 1000000000) throw InvalidTime("Invalid time: nanoseconds out of range");
}

Time local_time_now() {
    // Initialised on the first call that succeeds; if loading throws, the next call tries again.
    // Later changes of the environment have no effect.
    static const ZoneReference local_zone = load_local_zone();
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) throw io_error("clock_gettime", errno);
    std::int64_t seconds = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(now.tv_sec), unix_epoch_on_calendar, &seconds))
        throw InvalidTime("Invalid time: seconds out of range");
    return Time(seconds, static_cast<std::int32_t>(now.tv_nsec), local_zone);
}

namespace {

void append_two_digits(std::string& sink, std::int64_t value) {
    sink += static_cast<char>('0' + value / 10 % 10);
    sink += static_cast<char>('0' + value % 10);
}

// The width is a minimum: year 33 becomes "0033", while longer numbers are kept whole.
void append_padded(std::string& sink, std::int64_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) sink.append(width - digits.size(), '0');
    sink += digits;
}

}  // namespace

void format_time(const Time& time, std::string& sink) {
    const CivilTime civil = civil_from_calendar_seconds(time.wall_seconds());
    append_padded(sink, civil.date.year, 4);
    sink += '-';
    append_two_digits(sink, civil.date.month);
    sink += '-';
    append_two_digits(sink, civil.date.day);
    sink += ' ';
    append_two_digits(sink, civil.hour);
    sink += ':';
    append_two_digits(sink, civil.minute);
    sink += ':';
    append_two_digits(sink, civil.second);
    sink += ' ';
    // Zones are compared by value, including the name, so a zone named "Local" at offset 0 prints
    // "+00:00" rather than "UTC".
    if (time.zone() == *utc_zone())
        sink += "UTC";
    else
        format_offset(time.utc_offset(), sink);
}

void format_offset(std::int32_t utc_offset, std::string& sink) {
    sink += utc_offset < 0 ? '-' : '+';
    // Widened before negation, since the lowest 32-bit value has no positive counterpart. An
    // offset of -19800 prints "-05:30".
    const std::int64_t absolute = utc_offset < 0 ? -static_cast<std::int64_t>(utc_offset) : utc_offset;
    append_padded(sink, absolute / 3600, 2);
    sink += ':';
    append_two_digits(sink, absolute / 60 % 60);
    if (absolute % 60 != 0) {
        sink += ':';
        append_two_digits(sink, absolute % 60);
    }
}

}  // namespace support
