#pragma once
// Zone files in the TZif format, versions 1 to 4.
#include <cstdint>
#include <string>

#include "support/time/byte_stream.h"
#include "support/time/time_zone.h"

namespace support {

// No zone data is read past this many bytes. The largest zone files of the
// system hold a few KiB, so the bound costs no real zone anything, while
// counts or a size past it cannot make a run read or hold more.
inline constexpr std::uint64_t zone_data_limit = 1 << 20;

// Reads zone data from the stream's current position; every failure,
// a read error included, is InvalidZoneData. Data whose header counts, or
// whose footer, reach past zone_data_limit is refused as too large before
// that part of it is read.
TimeZone read_zone_file(std::string name, ByteStream& stream);

// The InvalidZoneData ("Malformed time zone information") of zone data
// larger than zone_data_limit, with an IOError that says so as its cause.
InvalidZoneData oversized_zone_data();

}  // namespace support
