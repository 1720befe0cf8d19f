#pragma once
// Paths are byte strings held exactly as written; only expand_path cleans.
// All of it is text: nothing here asks the system (the current directory is
// found in support/files/working_directory.h).
#include <string>
#include <string_view>

namespace support {

// Absolute and lexically clean form of a written path, a relative one taken
// against `base`, an absolute directory (empty means `base` itself).
std::string expand_path(std::string_view path, std::string_view base);

// Lexical cleaning of an absolute path: no empty, "." or ".." components,
// never above "/", a trailing "/" kept.
std::string clean_path(std::string_view absolute_path);

// Whether a component of the path is "." or "..".
bool has_dot_component(std::string_view path);

// `left` and `right` with exactly one "/" at the seam.
std::string join_path(std::string_view left, std::string_view right);
// Appends `right` to `path` as join_path joins them, in place.
void append_path(std::string& path, std::string_view right);

// The last component, trailing "/" ignored; "/" for a path of slashes only.
std::string last_component(std::string_view path);

}  // namespace support
