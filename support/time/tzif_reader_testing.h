#pragma once
// For tests only: zone data read from bytes in memory.
#include <string>
#include <string_view>
#include <utility>

#include "support/time/byte_stream_testing.h"
#include "support/time/tzif_reader.h"

namespace support {

// The bytes stand under the zone's name in error messages.
inline TimeZone read_zone_file(std::string name, std::string_view bytes) {
    MemoryStream stream(bytes, name);
    return read_zone_file(std::move(name), stream);
}

}  // namespace support
