#pragma once
// Directory creation and the copy of one entry.
#include <optional>
#include <string>

#include "support/files/file_status.h"

namespace support {

// Makes one directory with mode 0777 (less the umask); raises the
// FileError "Unable to create directory".
void make_directory(const std::string& path);

// Makes the path a directory, creating every missing level from the root down.
void make_directories(const std::string& path);

// Copies one entry; a destination that is a directory receives it inside.
void copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one regular file. Refuses,
// before the destination is touched, a source that is no regular file and
// a destination that is the source itself.
void copy_file(const std::string& source, const std::string& destination);

}  // namespace support
