#pragma once
// The removal of a source whose copy is complete: exactly what was copied.
#include "support/files/tree_copy.h"

namespace support {

// Removes the nodes that the copy copied, children before their directory,
// each only while the node at its path is still the one the copy saw; a
// symbolic link is removed as a link and never followed. A node that changed
// (replaced, written to since it was read, or a directory holding an entry
// the copy never saw) is kept, and the removal ends with the FileError
// "Error deleting file" and the text "Changed during the move".
void remove_tree(const CopiedNode& copied);

}  // namespace support
