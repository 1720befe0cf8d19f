#pragma once
// Zone archives: ZIP archives whose members are zone files, stored
// uncompressed.
#include <optional>
#include <string>
#include <string_view>

#include "support/time/time_zone.h"

namespace support {

// The zone of the archive's member named `zone_name`, or none. Raises the
// FileError of opening, InvalidZoneData for a damaged archive and IOError
// when it is too short or ends early.
std::optional<TimeZone> read_zone_archive(std::string_view zone_name, const std::string& archive_path);

}  // namespace support
