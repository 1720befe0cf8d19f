#pragma once
// The copy of one file, and of one entry into its destination.
#include <string>

namespace support {

// Copies one entry; a destination that is a directory receives it inside.
void copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one regular file into a
// regular file. Refuses, before the destination is touched, a source that
// is no regular file, a destination that is the source itself, and a
// destination that is there as anything but a regular file.
void copy_file(const std::string& source, const std::string& destination);

}  // namespace support
