#pragma once
// Paths are byte strings held exactly as written; only expand_path cleans.
#include <string>
#include <string_view>

namespace support {

// The current directory: "PWD" when it is absolute, has no "." or ".."
// component and names the same file as ".", otherwise the system's working
// directory. Raises FileError.
std::string current_directory();

// Absolute and lexically clean form of a written path (empty means ".").
std::string expand_path(std::string_view path);

// Lexical cleaning of an absolute path: no empty, "." or ".." components,
// never above "/", a trailing "/" kept.
std::string clean_path(std::string_view absolute_path);

// `left` and `right` with exactly one "/" at the seam.
std::string join_path(std::string_view left, std::string_view right);
// Appends `right` to `path` as join_path joins them, in place.
void append_path(std::string& path, std::string_view right);

// The last component, trailing "/" ignored; "/" for a path of slashes only.
std::string last_component(std::string_view path);

}  // namespace support
