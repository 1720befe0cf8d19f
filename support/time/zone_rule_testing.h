#pragma once
// For tests only: the type a rule gives at an instant, without the range
// around it that the zone lookup keeps.
#include <cstdint>
#include <vector>

#include "support/time/zone_rule.h"

namespace support {

inline const LocalTimeType& rule_type_at(const std::vector<LocalTimeType>& types, const ZoneRule& rule,
                                         std::int64_t instant) {
    return types[rule_period_at(types, rule, instant).type_index];
}

}  // namespace support
