/*
 * Builds the messages and kinds of the exceptions declared in the header. The free functions and
 * the FileError constructors assemble the whole text first and pass it to the base class, along
 * with an error number taken by value. That number supplies the system's wording through
 * error_text, unless the caller brings its own text, and for file errors it also selects the kind.
 */
#include "support/errors.h"

#include <cerrno>
#include <cstddef>

#include "support/escaping.h"

// The POSIX (XSI) variant of strerror_r; the plain name is the GNU one in C++.
extern "C" int __xpg_strerror_r(int error_number, char* buffer, size_t length);

namespace support {

Error::Error(std::string message, std::exception_ptr cause) : message_(std::move(message)), cause_(std::move(cause)) {}

IOError::IOError(std::string message, int error_number) : Error(std::move(message)), error_number_(error_number) {}

IOError io_error(std::string_view operation, int error_number) {
    std::string message(operation);
    message += ": ";
    message += error_text(error_number);
    return IOError(std::move(message), error_number);
}

namespace {

// Shared by both parenthesised forms: operation "read", target "a.txt" and text "Not a regular
// file" give "read (a.txt): Not a regular file".
IOError parenthesised(std::string_view operation, std::string_view target, std::string_view text, int error_number) {
    std::string message(operation);
    message += " (";
    message += target;
    message += "): ";
    message += text;
    return IOError(std::move(message), error_number);
}

}  // namespace

IOError io_error(std::string_view operation, int error_number, std::string_view target) {
    return parenthesised(operation, target, error_text(error_number), error_number);
}

IOError not_a_regular_file(std::string_view operation, std::string_view target) {
    // No system call failed here, so EINVAL is supplied to give the exception an error number.
    return parenthesised(operation, target, "Not a regular file", EINVAL);
}

// Numbers without a case of their own, such as EISDIR or EINVAL, become other.
FileErrorKind file_error_kind(int error_number) {
    switch (error_number) {
    case ENOENT: return FileErrorKind::not_found;
    case EEXIST: return FileErrorKind::already_exists;
    case EACCES: return FileErrorKind::access_denied;
    case ENOEXEC: return FileErrorKind::bad_executable;
    default: return FileErrorKind::other;
    }
}

namespace {

// A null second_path selects the one-path form; an empty second path is not null and still prints
// as -> ''. Operation "Error copying file" with paths a and b begins "Error copying file: 'a' ->
// 'b': ".
std::string quoted_paths_message(std::string_view operation, std::string_view text, std::string_view path,
                                 const std::string_view* second_path) {
    std::string message(operation);
    message += ": '";
    message += escape_path(path);
    if (second_path) {
        message += "' -> '";
        message += escape_path(*second_path);
    }
    message += "': ";
    message += text;
    return message;
}

}  // namespace

// Only the message holds the escaped path; path_ keeps the raw bytes, so callers can use it in
// further calls.
FileError::FileError(std::string_view operation, int error_number, std::string_view path)
    : IOError(quoted_paths_message(operation, error_text(error_number), path, nullptr), error_number),
      kind_(file_error_kind(error_number)), path_(path) {}

FileError::FileError(std::string_view operation, int error_number, std::string_view path, std::string_view second_path)
    : IOError(quoted_paths_message(operation, error_text(error_number), path, &second_path), error_number),
      kind_(file_error_kind(error_number)), path_(path), second_path_(std::string(second_path)) {}

// The caller's text replaces only the wording: the number is still stored and still picks the
// kind, so EINVAL yields other.
FileError::FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path)
    : IOError(quoted_paths_message(operation, text, path, nullptr), error_number), kind_(file_error_kind(error_number)),
      path_(path) {}

FileError::FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path,
                     std::string_view second_path)
    : IOError(quoted_paths_message(operation, text, path, &second_path), error_number),
      kind_(file_error_kind(error_number)), path_(path), second_path_(std::string(second_path)) {}

// The kind other leaves the switch and reports "FileError", not the base class's "IOError".
std::string_view FileError::kind_name() const noexcept {
    switch (kind_) {
    case FileErrorKind::not_found: return "FileNotFound";
    case FileErrorKind::already_exists: return "FileExists";
    case FileErrorKind::access_denied: return "AccessDenied";
    case FileErrorKind::bad_executable: return "BadExecutable";
    case FileErrorKind::other: break;
    }
    return "FileError";
}

// Stores the view without copying its characters, so they must outlive the exception.
NamedError::NamedError(std::string_view kind_name, std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)), kind_name_(kind_name) {}

std::string error_text(int error_number) {
    char buffer[256];
    if (__xpg_strerror_r(error_number, buffer, sizeof buffer) != 0) return "(?\?\?)";
    return buffer;
}

}  // namespace support
