#include "support/time/local_time.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

const ZoneReference& utc_zone() {
    static const ZoneReference zone = std::make_shared<const TimeZone>(
        "UTC", std::vector<LocalTimeType>{{"UTC", 0, false}}, std::vector<Transition>{}, std::nullopt);
    return zone;
}

Time::Time(std::int64_t seconds, std::int32_t nanoseconds, ZoneReference zone)
    : seconds_(seconds), nanoseconds_(nanoseconds), zone_(std::move(zone)) {
    std::int64_t unix_seconds = 0, wall = 0;
    if (__builtin_sub_overflow(seconds, unix_epoch_on_calendar, &unix_seconds) ||
        __builtin_add_overflow(seconds, zone_type_at(*zone_, unix_seconds).utc_offset, &wall) || wall < 0 ||
        wall > last_calendar_second)
        throw InvalidTime("Invalid time: seconds out of range");
    if (nanoseconds < 0 || nanoseconds >= 1000000000) throw InvalidTime("Invalid time: nanoseconds out of range");
}

namespace {

constexpr std::string_view system_zone_file = "/etc/localtime";
constexpr std::string_view local_zone_name = "Local";
constexpr std::string_view zone_directories[] = {"/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/",
                                                 "/usr/lib/locale/TZ/"};

std::optional<std::string_view> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}


void require_status(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw FileError("Unable to get file info", errno, path);
}

ZoneReference shared(TimeZone zone) { return std::make_shared<const TimeZone>(std::move(zone)); }

bool is_readable_regular_file(const std::string& path) {
    const std::optional<struct stat> status = status_following_links(path);
    return status && S_ISREG(status->st_mode) && is_readable(path);
}

// "/etc/localtime" when it holds valid zone data, else UTC.
ZoneReference system_zone() {
    const std::string path(system_zone_file);
    if (!is_readable_regular_file(path)) return utc_zone();
    FileStream file(path);
    try {
        return shared(read_zone_file(std::string(local_zone_name), file));
    } catch (const InvalidZoneData&) {
        return utc_zone();
    }
}

std::optional<ZoneReference> zone_from_rule(std::string_view text) {
    std::vector<LocalTimeType> types;
    std::optional<ZoneRule> rule = parse_zone_rule(text, types, true);
    if (!rule) return std::nullopt;
    return shared(TimeZone(std::string(local_zone_name), std::move(types), {}, std::move(rule)));
}

std::optional<ZoneReference> zone_in_directory(std::string_view directory, const std::string& name) {
    const std::string path = join_path(directory, name);
    if (!exists(path)) return std::nullopt;
    require_status(path);
    FileStream file(path);
    return shared(read_zone_file(name, file));
}

std::optional<ZoneReference> zone_in_archive(const std::string& archive, const std::string& name) {
    if (!exists(archive)) return std::nullopt;
    require_status(archive);
    std::optional<TimeZone> zone = read_zone_archive(name, archive);
    if (!zone) return std::nullopt;
    return shared(std::move(*zone));
}

std::optional<ZoneReference> zone_in_zoneinfo(std::string_view zoneinfo, const std::string& name) {
    if (zoneinfo.ends_with(".zip")) return zone_in_archive(std::string(zoneinfo), name);
    return zone_in_directory(zoneinfo, name);
}

std::optional<ZoneReference> zone_in_zone_directories(const std::string& name) {
    for (const std::string_view directory : zone_directories) {
        const std::string path = join_path(directory, name);
        if (!exists(path) || !is_readable_regular_file(path)) continue;
        if (std::optional<ZoneReference> zone = zone_in_directory(directory, name)) return zone;
    }
    return std::nullopt;
}

std::optional<ZoneReference> zone_by_name(const std::string& name) {
    if (const std::optional<std::string_view> zoneinfo = environment_value("ZONEINFO"))
        if (std::optional<ZoneReference> zone = zone_in_zoneinfo(*zoneinfo, name)) return zone;
    return zone_in_zone_directories(name);
}

}  // namespace

ZoneReference load_local_zone() {
    const std::optional<std::string_view> tz = environment_value("TZ");
    if (!tz) return system_zone();
    if (tz->empty() || *tz == "UTC" || *tz == "Etc/UTC" || tz->front() == ':') return utc_zone();
    if (std::optional<ZoneReference> zone = zone_from_rule(*tz)) return *zone;
    if (std::optional<ZoneReference> zone = zone_by_name(std::string(*tz))) return *zone;
    return utc_zone();
}

Time local_time_now() {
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
    if (time.zone() == *utc_zone())
        sink += "UTC";
    else
        format_offset(time.utc_offset(), sink);
}

void format_offset(std::int32_t utc_offset, std::string& sink) {
    sink += utc_offset < 0 ? '-' : '+';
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
