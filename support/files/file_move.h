#pragma once
// The move of one entry: a rename, or a recursive copy and removal when the
// rename is refused across file systems (EXDEV) or with EPERM.
#include <string>

namespace support {

void move_entry(const std::string& source, const std::string& destination);

}  // namespace support
