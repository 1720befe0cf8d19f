#pragma once
// The escaped forms of a path: in a message, where quoting characters and
// anything that is not a printable character take an escape, and on a
// terminal, where no byte of the result can drive it.
#include <string>
#include <string_view>

namespace support {

// The written form of a path inside a file error's message.
std::string escape_path(std::string_view path);

// The form of a path shown on a terminal: every character that escape_path
// escapes, in the same escaped form, except that the double quote, the
// backslash and "#{" stay as they are. No byte of the result is a control
// character, so a name cannot drive the terminal.
std::string escape_path_for_terminal(std::string_view path);

}  // namespace support
