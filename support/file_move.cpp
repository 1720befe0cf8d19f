/*
 * The functions here throw std::logic_error before reading their arguments, so no file is touched;
 * a handler for support::Error does not catch it.
 */
#include "support/file_move.h"

#include <stdexcept>

namespace support {

// Placeholder until the move lands.
bool is_symlink(const std::string&) { throw std::logic_error("not built yet"); }
void move_entry(const std::string&, const std::string&) { throw std::logic_error("not built yet"); }
void copy_tree(const std::string&, const std::string&) { throw std::logic_error("not built yet"); }
void remove_tree(const std::string&) { throw std::logic_error("not built yet"); }

}  // namespace support
