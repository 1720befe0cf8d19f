#pragma once
// Status queries of a path: nothing there (ENOENT, ENOTDIR) is an answer,
// any other failure the FileError "Unable to get file info".
#include <optional>
#include <string>

#include <sys/stat.h>

namespace support {

// stat(2), following symbolic links.
std::optional<struct stat> status_following_links(const std::string& path);
// lstat(2): the path itself, a link not followed.
std::optional<struct stat> status_of_link(const std::string& path);

}  // namespace support
