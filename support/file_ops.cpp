/*
 * Each call here ends in std::logic_error whatever the paths are, leaving the file system as it
 * was; the type lies outside the support::Error family.
 */
#include "support/file_ops.h"

#include <cerrno>
#include <stdexcept>

#include "support/errors.h"

namespace support {

// Placeholder until the file operations land.
bool is_directory(const std::string&) { throw std::logic_error("not built yet"); }
void make_directories(const std::string&) { throw std::logic_error("not built yet"); }
void copy_entry(const std::string&, const std::string&) { throw std::logic_error("not built yet"); }
void copy_file(const std::string&, const std::string&) { throw std::logic_error("not built yet"); }

}  // namespace support
