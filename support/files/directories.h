#pragma once
// Directory creation: one new directory, or a path with every missing level.
#include <string>

#include <sys/types.h>

namespace support {

// Makes one directory with the mode (less the umask); raises the FileError
// "Unable to create directory". A new directory is open to all (0777) unless
// the caller says otherwise.
void make_directory(const std::string& path, mode_t mode = 0777);

// Makes the path a directory, creating every missing level from the root down.
void make_directories(const std::string& path);

}  // namespace support
