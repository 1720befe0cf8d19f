#include "support/files/tree_removal.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/paths.h"

namespace support {

namespace {

// The node at the path is not the one that was copied: a removal would take
// what has no copy.
[[noreturn]] void changed(const std::string& path) {
    throw FileError("Error deleting file", "Changed during the move", ESTALE, path);
}

// The node at the path now: nothing there is reported as the removal itself
// would find it.
struct stat status_now(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) return status;
    const int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR) throw FileError("Error deleting file", error_number, path);
    throw FileError("Unable to get file info", error_number, path);
}

// Whether the node at the path is still the one the copy saw. A directory
// changes as its entries go, and a file as its other links go: for them the
// identity tells, and each entry answers for itself (one that the copy never
// saw keeps its directory).
bool is_unchanged(const struct stat& status, const CopiedNode& node) {
    const NodeVersion now = version_of(status);
    if (node.listed || node.version.links > 1)
        return now.identity == node.version.identity && now.type == node.version.type;
    return now == node.version;
}

void remove_node(const std::string& path, const CopiedNode& node);

void remove_directory(const std::string& path, const CopiedNode& node) {
    for (const CopiedNode& child : node.children) remove_node(join_path(path, child.name), child);
    // Looked at again: it may have been replaced while its entries went.
    if (!is_unchanged(status_now(path), node)) changed(path);
    if (::rmdir(path.c_str()) == 0) return;
    const int error_number = errno;
    if (error_number == ENOTEMPTY || error_number == EEXIST) changed(path);  // an entry the copy never saw
    throw FileError("Unable to remove directory", error_number, path);
}

void remove_node(const std::string& path, const CopiedNode& node) {
    if (!is_unchanged(status_now(path), node)) changed(path);
    if (node.listed)
        remove_directory(path, node);
    else if (::unlink(path.c_str()) != 0)
        throw FileError("Error deleting file", errno, path);
}

}  // namespace

void remove_tree(const CopiedNode& copied) { remove_node(copied.name, copied); }

}  // namespace support
