#pragma once
// For tests only: a zone archive read from any byte stream, bytes in memory
// among them. `archive_path` stands for the archive in error messages.
#include <optional>
#include <string>
#include <string_view>

#include "support/time/byte_stream.h"
#include "support/time/time_zone.h"

namespace support {

std::optional<TimeZone> read_zone_archive(std::string_view zone_name, ByteStream& archive,
                                          const std::string& archive_path);

}  // namespace support
