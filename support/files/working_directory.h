#pragma once
// The directory the program runs in, and paths expanded against it.
#include <string>
#include <string_view>

namespace support {

// The current directory: "PWD" when it is absolute, has no "." or ".."
// component and names the same file as ".", otherwise the system's working
// directory. Raises FileError.
std::string current_directory();

// expand_path of support/paths.h against the current directory, which is
// looked up first: a failure of the lookup fails an absolute path too.
std::string expand_path(std::string_view path);

}  // namespace support
