#pragma once
// Directory creation and the copy of one entry.
#include <string>

namespace support {

// Whether the path names a directory once links are followed; nothing
// there (ENOENT, ENOTDIR) is false, any other failure a FileError.
bool is_directory(const std::string& path);

// Makes the path a directory, creating every missing level from the root down.
void make_directories(const std::string& path);

// Copies one entry; a destination that is a directory receives it inside.
void copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one file.
void copy_file(const std::string& source, const std::string& destination);

}  // namespace support
