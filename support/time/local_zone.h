#pragma once
// The local zone, chosen from "TZ", "/etc/localtime", "ZONEINFO" and the
// zone directories.
#include "support/time/time_zone.h"

namespace support {

// Chooses the local zone from the environment and the zone sources; raises
// the errors of a zone found by name and the file errors on the way.
ZoneReference load_local_zone();

}  // namespace support
