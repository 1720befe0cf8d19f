#include "support/files/file_move.h"

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/files/tree_copy.h"
#include "support/files/tree_removal.h"

namespace support {

namespace {

bool crosses_file_systems(int error_number) { return error_number == EXDEV || error_number == EPERM; }

// Whether the rename would do nothing and call the source moved (the
// destination is the source's own entry: a hard link, or a grouping
// directory that is the source directory), or would put the source, a link,
// in the place of the file it names, by the source's own status (a link not
// followed). A destination that is a link to the source's file is only a
// link, and the rename replaces it.
bool rename_loses_or_fakes(const std::string& source, const struct stat& at_source, const struct stat& at_destination) {
    if (identity_of(at_source) == identity_of(at_destination)) return true;
    if (!S_ISLNK(at_source.st_mode)) return false;
    const std::optional<struct stat> named = status_ignoring_errors(source);
    return named && identity_of(*named) == identity_of(at_destination);
}

// The same, asking for the source's status. A failed query is no match: the
// rename meets the same failure and reports it.
bool rename_loses_or_fakes(const std::string& source, const struct stat& at_destination) {
    const std::optional<struct stat> at_source = link_status_ignoring_errors(source);
    return at_source && rename_loses_or_fakes(source, *at_source, at_destination);
}

[[noreturn]] void refuse_same_file(const std::string& source, const std::string& destination) {
    throw FileError("Error renaming file", "Source and destination are the same file", EINVAL, source, destination);
}

// The status of the destination that its copy takes (a link's target's),
// once a destination that `loses_or_fakes` tells by its own status (a link
// not followed) is refused.
std::optional<struct stat> checked_destination_status(
    const std::string& source, const std::string& destination,
    const std::function<bool(const struct stat& at_destination)>& loses_or_fakes) {
    const std::optional<struct stat> at_destination = link_status_if_present(destination);
    if (!at_destination) return std::nullopt;
    if (loses_or_fakes(*at_destination)) refuse_same_file(source, destination);
    return S_ISLNK(at_destination->st_mode) ? status_if_present(destination) : at_destination;
}

// The move by a copy and the removal of exactly what was copied. A source
// that is itself a regular file is opened first: its copy goes to a new
// file without a status query of the destination where nothing stands
// there, and its status as opened serves the same-file check where
// something does. Any other source is asked for its own status.
void move_by_copy(const std::string& source, const std::string& destination) {
    std::optional<CopiedNode> copied = copy_regular_file(source, destination, [&](const struct stat& read) {
        return checked_destination_status(source, destination, [&](const struct stat& at_destination) {
            return rename_loses_or_fakes(source, read, at_destination);
        });
    });
    if (!copied) {
        const std::optional<struct stat> destination_status = checked_destination_status(
            source, destination,
            [&](const struct stat& at_destination) { return rename_loses_or_fakes(source, at_destination); });
        copied = copy_tree(source, destination, destination_status);
    }
    // The source goes only after its copy is complete.
    remove_tree(*copied);
}

// The rename over whatever stands at the destination, after the check that
// it is not the source itself.
void rename_replacing(const std::string& source, const std::string& destination) {
    const std::optional<struct stat> at_destination = link_status_ignoring_errors(destination);
    if (at_destination && rename_loses_or_fakes(source, *at_destination)) refuse_same_file(source, destination);
    if (::rename(source.c_str(), destination.c_str()) == 0) return;
    const int error_number = errno;
    if (!crosses_file_systems(error_number)) throw FileError("Error renaming file", error_number, source, destination);
    move_by_copy(source, destination);
}

}  // namespace

void move_entry(const std::string& source, const std::string& destination) {
    // Where nothing stands at the destination, nothing can be the source's
    // own file: one call does the move. Anything else, a file system without
    // the flag included, takes the checked rename.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
    if (crosses_file_systems(errno))
        move_by_copy(source, destination);
    else
        rename_replacing(source, destination);
}

}  // namespace support
