#pragma once
// Status queries of a path. Each name says what a failure gives:
// "_if_present" answers none when nothing is there (ENOENT, ENOTDIR) and
// raises the FileError "Unable to get file info" for any other failure;
// "_must_exist" raises it for every failure; "_ignoring_errors" answers none
// for every failure.
#include <compare>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace support {

// Device and inode: what makes two paths name the same file.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// stat(2), following symbolic links.
std::optional<struct stat> status_if_present(const std::string& path);
// lstat(2): the path itself, a link not followed.
std::optional<struct stat> link_status_if_present(const std::string& path);
// stat(2) of a path that must be there: every failure, nothing there
// included, is the FileError "Unable to get file info".
struct stat status_must_exist(const std::string& path);

// stat(2) and lstat(2) for a check that comes before a call on the same
// path: a failure of any kind is no answer, for that call meets the same
// failure and reports it.
std::optional<struct stat> status_ignoring_errors(const std::string& path);
std::optional<struct stat> link_status_ignoring_errors(const std::string& path);

// Whether the path names a directory once links are followed; a failure of
// the status query other than nothing there is a FileError.
bool is_directory(const std::string& path);

// access(2): whether this process reaches anything by the path (links
// followed, so a dangling link reaches nothing), and whether it may read or
// write it.
bool is_reachable(const std::string& path);
bool is_readable(const std::string& path);
bool is_writable(const std::string& path);

}  // namespace support
