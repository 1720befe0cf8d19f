/*
 * Deletes an entry by recursion, emptying a directory before rmdir, which accepts only empty ones;
 * the first failure throws and leaves the rest in place.
 */
#include "support/files/tree_removal.h"

#include <cerrno>

#include <unistd.h>

#include "support/errors.h"
#include "support/files/directory_listing.h"
#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

void remove_tree(const std::string& path) {
    // The directory test follows links, so a link to a directory passes it; the second test sends
    // that link to unlink and spares its target.
    if (is_directory(path) && !is_symlink(path)) {
        for_each_name(path, [&](const std::string& name) { remove_tree(join_path(path, name)); });
        if (::rmdir(path.c_str()) != 0) throw FileError("Unable to remove directory", errno, path);
    } else if (::unlink(path.c_str()) != 0) {
        throw FileError("Error deleting file", errno, path);
    }
}

}  // namespace support
