#pragma once
// The recursive removal of a source whose copy is complete.
#include <string>

namespace support {

// Removes the entry and everything below it, depth first; a symbolic link
// is removed as a link and never followed.
void remove_tree(const std::string& path);

}  // namespace support
