#pragma once
// Zone files in the TZif format, versions 1 to 4.
#include <string>

#include "support/time/byte_stream.h"
#include "support/time/time_zone.h"

namespace support {

// Reads zone data from the stream's current position; every failure,
// a read error included, is InvalidZoneData.
TimeZone read_zone_file(std::string name, ByteStream& stream);

}  // namespace support
