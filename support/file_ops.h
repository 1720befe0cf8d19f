#pragma once
// Directory creation and the copy of one entry.
#include <optional>
#include <string>

#include "support/file_status.h"

namespace support {

// The identity of the directory that the path names once links are
// followed, or none when it names something else or nothing (ENOENT,
// ENOTDIR); any other failure of the status query is a FileError.
std::optional<FileIdentity> directory_identity(const std::string& path);

// Whether the path names a directory once links are followed; nothing
// there (ENOENT, ENOTDIR) is false, any other failure a FileError.
bool is_directory(const std::string& path);

// Makes the path a directory, creating every missing level from the root down.
void make_directories(const std::string& path);

// Copies one entry; a destination that is a directory receives it inside.
void copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one regular file. Refuses,
// before the destination is touched, a source that is no regular file and
// a destination that is the source itself.
void copy_file(const std::string& source, const std::string& destination);

}  // namespace support
