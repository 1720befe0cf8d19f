/*
 * Turns one stat, lstat or access call on a path into a status, none, a bool or a FileError; the
 * two queries that tell absence from other failures share one helper for it.
 */
#include "support/files/file_status.h"

#include <cerrno>

#include <unistd.h>

#include "support/errors.h"

namespace support {

namespace {

// Reads errno, so it must run right after the system call; `status` is unset unless `result` is 0.
std::optional<struct stat> answer(int result, const struct stat& status, const std::string& path) {
    if (result == 0) return status;
    const int error_number = errno;
    // With a regular file at "a", "a/b" gives ENOTDIR and so counts as absent, while EACCES
    // raises.
    if (error_number == ENOENT || error_number == ENOTDIR) return std::nullopt;
    throw FileError("Unable to get file info", error_number, path);
}

}  // namespace

std::optional<struct stat> status_if_present(const std::string& path) {
    struct stat status;
    const int result = ::stat(path.c_str(), &status);
    return answer(result, status, path);
}

// A dangling link has a status here, but none from status_if_present.
std::optional<struct stat> link_status_if_present(const std::string& path) {
    struct stat status;
    const int result = ::lstat(path.c_str(), &status);
    return answer(result, status, path);
}

struct stat status_must_exist(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw FileError("Unable to get file info", errno, path);
    return status;
}

std::optional<struct stat> status_ignoring_errors(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

std::optional<struct stat> link_status_ignoring_errors(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

bool is_directory(const std::string& path) {
    const std::optional<struct stat> status = status_if_present(path);
    return status && S_ISDIR(status->st_mode);
}

// access(2) checks with the real user and group IDs, not the effective ones.
bool is_reachable(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
bool is_readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }
bool is_writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace support
