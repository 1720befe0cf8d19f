#pragma once
// The recursive copy that stands in for a rename across file systems.
#include <string>

namespace support {

// Copies the entry and everything below it, links followed; a destination
// that is a directory receives the copy inside, and directories that exist
// are filled in place.
void copy_tree(const std::string& source, const std::string& destination);

}  // namespace support
