/*
 * Picks the zone that local times use, from the environment and the zone files of the system.
 * Without "TZ", load_local_zone reads the system file; otherwise it takes the value as one of a
 * few spellings of UTC, then as rule text, then as the name of a zone. A helper that returns none
 * passes the search on to the next source, while an exception ends it, except that system_zone
 * turns invalid data into UTC. If no source has an answer, the result is UTC.
 */
#include "support/time/local_zone.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "support/files/file_status.h"
#include "support/paths.h"
#include "support/time/byte_stream.h"
#include "support/time/tzif_reader.h"
#include "support/time/zone_archive.h"
#include "support/time/zone_rule.h"

namespace support {

namespace {

constexpr std::string_view system_zone_file = "/etc/localtime";
constexpr std::string_view local_zone_name = "Local";
constexpr std::string_view zone_directories[] = {"/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/",
                                                 "/usr/lib/locale/TZ/"};

// An unset variable gives none and a variable set to "" gives an empty view; load_local_zone
// treats the two differently. The view points into the environment itself, so it holds only until
// the variable is changed.
std::optional<std::string_view> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

// Only a regular file is opened: a FIFO, a terminal or another device
// could keep the run waiting for good. A directory opens as ever, and its
// first read fails.
void refuse_irregular_zone_data(const std::string& path) {
    const struct stat status = status_must_exist(path);
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return;
    throw InvalidZoneData(std::string(malformed_zone_message),
                          std::make_exception_ptr(not_a_regular_file("read", path)));
}

ZoneReference shared(TimeZone zone) { return std::make_shared<const TimeZone>(std::move(zone)); }

// A zone file too large for zone data is refused by its size, before any of
// it is read.
ZoneReference read_zone_file_at(const std::string& path, std::string name) {
    FileStream file(path);
    const struct stat status = file.status();
    // With the limit at 1 << 20, a file of 1048576 bytes passes and one of 1048577 is refused.
    // Only a regular file's size tells how much it holds; for anything else the reader's own count
    // sets the bound.
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > zone_data_limit)
        throw oversized_zone_data();
    return shared(read_zone_file(std::move(name), file));
}

bool is_readable_regular_file(const std::string& path) {
    const std::optional<struct stat> status = status_if_present(path);
    return status && S_ISREG(status->st_mode) && is_readable(path);
}

// "/etc/localtime" when it holds valid zone data, else UTC.
ZoneReference system_zone() {
    const std::string path(system_zone_file);
    if (!is_readable_regular_file(path)) return utc_zone();
    // Only invalid zone data falls back to UTC; any other error, such as a failure to open the
    // file, goes on to the caller.
    try {
        return read_zone_file_at(path, std::string(local_zone_name));
    } catch (const InvalidZoneData&) {
        return utc_zone();
    }
}

std::optional<ZoneReference> zone_from_rule(std::string_view text) {
    // The list starts empty because there is no zone data: the types come from the rule alone, and
    // with no transitions the rule answers for every instant.
    std::vector<LocalTimeType> types;
    std::optional<ZoneRule> rule = parse_zone_rule(text, types, true);
    if (!rule) return std::nullopt;
    return shared(TimeZone(std::string(local_zone_name), std::move(types), {}, std::move(rule)));
}

std::optional<ZoneReference> zone_in_directory(std::string_view directory, const std::string& name) {
    const std::string path = join_path(directory, name);
    // An unreachable path is no error, so the caller can try elsewhere. Once the path is
    // reachable, whatever is wrong with it is raised and not skipped.
    if (!is_reachable(path)) return std::nullopt;
    refuse_irregular_zone_data(path);
    return read_zone_file_at(path, name);
}

std::optional<ZoneReference> zone_in_archive(const std::string& archive, const std::string& name) {
    if (!is_reachable(archive)) return std::nullopt;
    refuse_irregular_zone_data(archive);
    std::optional<TimeZone> zone = read_zone_archive(name, archive);
    if (!zone) return std::nullopt;
    return shared(std::move(*zone));
}

std::optional<ZoneReference> zone_in_zoneinfo(std::string_view zoneinfo, const std::string& name) {
    // The ending alone decides, and its case counts: a value ending in ".ZIP" is taken as a
    // directory.
    if (zoneinfo.ends_with(".zip")) return zone_in_archive(std::string(zoneinfo), name);
    return zone_in_directory(zoneinfo, name);
}

std::optional<ZoneReference> zone_in_zone_directories(const std::string& name) {
    for (const std::string_view directory : zone_directories) {
        const std::string path = join_path(directory, name);
        // Anything but a readable regular file is passed over here, so the next directory gets its
        // turn. A regular file with malformed data still raises and stops the loop.
        if (!is_reachable(path) || !is_readable_regular_file(path)) continue;
        if (std::optional<ZoneReference> zone = zone_in_directory(directory, name)) return zone;
    }
    return std::nullopt;
}

std::optional<ZoneReference> zone_by_name(const std::string& name) {
    // A name that "ZONEINFO" lacks is still looked up in the zone directories.
    if (const std::optional<std::string_view> zoneinfo = environment_value("ZONEINFO"))
        if (std::optional<ZoneReference> zone = zone_in_zoneinfo(*zoneinfo, name)) return zone;
    return zone_in_zone_directories(name);
}

}  // namespace

ZoneReference load_local_zone() {
    const std::optional<std::string_view> tz = environment_value("TZ");
    if (!tz) return system_zone();
    // The test for an empty value must come first, since front() needs at least one character.
    if (tz->empty() || *tz == "UTC" || *tz == "Etc/UTC" || tz->front() == ':') return utc_zone();
    if (std::optional<ZoneReference> zone = zone_from_rule(*tz)) return *zone;
    if (std::optional<ZoneReference> zone = zone_by_name(std::string(*tz))) return *zone;
    return utc_zone();
}

}  // namespace support
