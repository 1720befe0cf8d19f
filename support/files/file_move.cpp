#include "support/files/file_move.h"

#include <cerrno>

#include <stdio.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/files/tree_copy.h"
#include "support/files/tree_removal.h"

namespace support {

void move_entry(const std::string& source, const std::string& destination) {
    // A rename onto the file that the source names would leave the source in
    // place and call it moved, or put a link in the place of its own target.
    if (name_same_file(destination, source))
        throw FileError("Error renaming file", "Source and destination are the same file", EINVAL, source,
                        destination);
    if (::rename(source.c_str(), destination.c_str()) == 0) return;
    const int error_number = errno;
    if (error_number != EXDEV && error_number != EPERM)
        throw FileError("Error renaming file", error_number, source, destination);
    // The source goes only after its copy is complete.
    copy_tree(source, destination);
    remove_tree(source);
}

}  // namespace support
