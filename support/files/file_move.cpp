#include "support/files/file_move.h"

#include <cerrno>
#include <optional>

#include <stdio.h>
#include <sys/stat.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/files/tree_copy.h"
#include "support/files/tree_removal.h"

namespace support {

namespace {

// Whether the rename would do nothing and call the source moved (the
// destination is the source's own entry: a hard link, or a grouping
// directory that is the source directory), or would put the source, a link,
// in the place of the file it names. A destination that is a link to the
// source's file is only a link, and the rename replaces it. A failed query
// is no match: the rename meets the same failure and reports it.
bool rename_loses_or_fakes(const std::string& source, const std::string& destination) {
    const std::optional<struct stat> at_destination = link_status_if_any(destination);
    if (!at_destination) return false;  // the common case: one query
    const std::optional<struct stat> at_source = link_status_if_any(source);
    if (!at_source) return false;
    if (identity_of(*at_source) == identity_of(*at_destination)) return true;
    if (!S_ISLNK(at_source->st_mode)) return false;
    const std::optional<struct stat> named = status_if_any(source);
    return named && identity_of(*named) == identity_of(*at_destination);
}

}  // namespace

void move_entry(const std::string& source, const std::string& destination) {
    if (rename_loses_or_fakes(source, destination))
        throw FileError("Error renaming file", "Source and destination are the same file", EINVAL, source, destination);
    if (::rename(source.c_str(), destination.c_str()) == 0) return;
    const int error_number = errno;
    if (error_number != EXDEV && error_number != EPERM)
        throw FileError("Error renaming file", error_number, source, destination);
    // The source goes only after its copy is complete.
    copy_tree(source, destination);
    remove_tree(source);
}

}  // namespace support
