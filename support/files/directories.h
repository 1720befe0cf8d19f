#pragma once
// Directory creation: one new directory, or a path with every missing level.
#include <string>

namespace support {

// Makes one directory with mode 0777 (less the umask); raises the
// FileError "Unable to create directory".
void make_directory(const std::string& path);

// Makes the path a directory, creating every missing level from the root down.
void make_directories(const std::string& path);

}  // namespace support
