#pragma once
// The copy of one file, and of one entry into its destination.
#include <optional>
#include <string>

#include <sys/stat.h>

namespace support {

// Each returns the status of the source as the copy read it (the fstat of
// the open file), so that a caller knows which file it copied.

// Copies one entry; a destination that is a directory receives it inside.
struct stat copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one regular file into a
// regular file: a new one, made by the open itself, when nothing stands at
// the destination, or else the one there, emptied first. Refuses a source
// that is no regular file before the destination is touched, and a
// destination that is the source itself or is there as anything but a
// regular file with nothing of it written or emptied, also when it came to
// stand there after its status was taken.
struct stat copy_file(const std::string& source, const std::string& destination);
// The same copy, given what a status query of the destination already
// found (none: nothing there), so that the destination is not asked again.
struct stat copy_file(const std::string& source, const std::string& destination,
                      const std::optional<struct stat>& destination_status);

}  // namespace support
