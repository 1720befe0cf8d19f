/*
 * Creates directories one level at a time, testing each ancestor before making it, because mkdir
 * needs an existing parent.
 */
#include "support/files/directories.h"

#include <cerrno>

#include <sys/stat.h>

#include "support/errors.h"
#include "support/files/file_status.h"

namespace support {

void make_directory(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) throw FileError("Unable to create directory", errno, path);
}

void make_directories(const std::string& path) {
    if (is_directory(path)) return;
    std::string ancestor;
    // For "/a//b/" the ancestors are "/" and "/a"; the trailing slash ends the loop, and the full
    // path is made last.
    for (std::size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
         slash = path.find('/', slash + 1)) {
        if (slash > 0 && path[slash - 1] == '/') continue;  // a repeated "/" adds no level
        ancestor.assign(path, 0, slash == 0 ? 1 : slash);
        if (!is_directory(ancestor)) make_directory(ancestor);
    }
    if (!is_directory(path)) make_directory(path);
}

}  // namespace support
