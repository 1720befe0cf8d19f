#pragma once
// The recursive copy that stands in for a rename across file systems, and
// the record of what it copied, which is all that its removal may take.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/files/file_status.h"

namespace support {

// What tells a node that the copy saw from whatever stands at its path
// later. Device and inode alone do not: a file system may give a new file
// the inode number of one just removed. The change time tells that apart,
// and a file written to since the copy read it.
struct NodeVersion {
    FileIdentity identity{};
    mode_t type = 0;  // the file type bits of the mode
    struct timespec change_time {};
    nlink_t links = 0;
};

NodeVersion version_of(const struct stat& status);
bool operator==(const NodeVersion& left, const NodeVersion& right);

// One node that the copy copied, as the copy saw it.
struct CopiedNode {
    // The last component; for the top node the whole source path.
    std::string name;
    // A link's own (lstat), a file's as it was read (fstat of the open
    // file), a directory's as it was listed.
    NodeVersion version;
    // A directory copied with its entries; a link to one is only a link.
    bool listed = false;
    // The entries of a listed directory, in the order of its listing.
    std::vector<CopiedNode> children;
};

// Copies the entry and everything below it, links followed, given what a
// status query of the destination (links followed) found: none, nothing
// there. A destination that is a directory receives the copy inside, and
// directories that exist are filled in place. Each directory it makes is the
// owner's alone while it is filled and then takes its source's permission
// bits. Returns what it copied.
CopiedNode copy_tree(const std::string& source, const std::string& destination,
                     const std::optional<struct stat>& destination_status);

// The same copy of a source that is itself a regular file (a link at the
// end of its path is not followed), which needs nothing of the destination
// where nothing stands there: the open that makes the new file tells.
// Only where that open fails is `destination_status` asked, given the
// source's status as opened, for the status that copy_tree takes. None,
// with nothing done, for any other source.
using DestinationQuery = std::function<std::optional<struct stat>(const struct stat& source_status)>;
std::optional<CopiedNode> copy_regular_file(const std::string& source, const std::string& destination,
                                            const DestinationQuery& destination_status);

}  // namespace support
