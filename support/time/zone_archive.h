#pragma once
// Zone archives: ZIP archives whose members are zone files, stored
// uncompressed.
#include <optional>
#include <string>
#include <string_view>

#include "support/time/byte_stream.h"
#include "support/time/time_zone.h"

namespace support {

// The zone of the archive's member named `zone_name`, or none. Raises the
// FileError of opening, InvalidZoneData for a damaged archive and IOError
// when it is too short or ends early.
std::optional<TimeZone> read_zone_archive(std::string_view zone_name, const std::string& archive_path);

// The same, read from any byte stream that holds an archive; `archive_path`
// stands for the archive in error messages. Neither the central directory
// nor a member is read past zone_data_limit bytes (tzif_reader.h): a member
// recorded as larger, or a directory that runs on past the limit before the
// member is found, is InvalidZoneData too large to read.
std::optional<TimeZone> read_zone_archive(std::string_view zone_name, ByteStream& archive,
                                          const std::string& archive_path);

}  // namespace support
