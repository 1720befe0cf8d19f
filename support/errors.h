#pragma once
// The error model: every failure is an exception carrying a kind and a
// message. Input/output errors carry the system's error number; file errors
// add a kind chosen by that number and the path (or two) of the failed call.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace support {

class Error : public std::exception {
public:
    explicit Error(std::string message, std::exception_ptr cause = nullptr);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    // The earlier error that this one wraps, or null.
    const std::exception_ptr& cause() const noexcept { return cause_; }
    // The short, stable name printed in the error report.
    virtual std::string_view kind_name() const noexcept { return "Error"; }

private:
    std::string message_;
    std::exception_ptr cause_;
};

class IOError : public Error {
public:
    IOError(std::string message, int error_number);
    int error_number() const noexcept { return error_number_; }
    std::string_view kind_name() const noexcept override { return "IOError"; }

private:
    int error_number_;
};

// Plain form: "OPERATION: TEXT".
IOError io_error(std::string_view operation, int error_number);
// Parenthesised form: "OPERATION (TARGET): TEXT"; the target is not escaped.
IOError io_error(std::string_view operation, int error_number, std::string_view target);
// "OPERATION (TARGET): Not a regular file": a read or write refused because
// the file is a FIFO, a device, a socket or the like.
IOError not_a_regular_file(std::string_view operation, std::string_view target);

enum class FileErrorKind { not_found, already_exists, access_denied, bad_executable, other };

FileErrorKind file_error_kind(int error_number);

class FileError : public IOError {
public:
    // Paths are views, so that building the arguments allocates nothing and
    // cannot disturb errno before it is read.
    // One-path form: "OPERATION: 'PATH': TEXT".
    FileError(std::string_view operation, int error_number, std::string_view path);
    // Two-path form: "OPERATION: 'PATH' -> 'SECOND': TEXT".
    FileError(std::string_view operation, int error_number, std::string_view path, std::string_view second_path);
    // One-path and two-path forms with a text of the program's own in place
    // of the system's, for a refusal that no system call made.
    FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path);
    FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path,
              std::string_view second_path);

    FileErrorKind kind() const noexcept { return kind_; }
    const std::string& path() const noexcept { return path_; }
    const std::optional<std::string>& second_path() const noexcept { return second_path_; }
    std::string_view kind_name() const noexcept override;

private:
    FileErrorKind kind_;
    std::string path_;
    std::optional<std::string> second_path_;
};

// An error whose kind is told by a name alone (no error number, no path).
class NamedError : public Error {
public:
    NamedError(std::string_view kind_name, std::string message, std::exception_ptr cause = nullptr);
    std::string_view kind_name() const noexcept override { return kind_name_; }

private:
    std::string_view kind_name_;  // always a string literal
};

// The system's text for an error number (POSIX strerror_r), or "(???)".
std::string error_text(int error_number);

}  // namespace support
