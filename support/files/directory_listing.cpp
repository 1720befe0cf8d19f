#include "support/files/directory_listing.h"

#include <cerrno>

#include "support/errors.h"

namespace support {

namespace {

// The error number is read before the path is copied into the error.
[[noreturn]] void fail(const char* operation, const std::string& path) {
    const int error_number = errno;
    throw FileError(operation, error_number, path);
}

}  // namespace

DirectoryListing::DirectoryListing(std::string path) : path_(std::move(path)), directory_(::opendir(path_.c_str())) {
    if (!directory_) fail("Error opening directory", path_);
}

std::optional<std::string_view> DirectoryListing::next() {
    errno = 0;
    const dirent* entry = ::readdir(directory_.get());
    if (entry) return std::string_view(entry->d_name);
    if (errno != 0) fail("Error reading directory entries", path_);
    return std::nullopt;
}

void DirectoryListing::close() {
    if (!directory_) return;
    // Released before the call, so never closed twice.
    if (::closedir(directory_.release()) != 0) fail("Error closing directory", path_);
}

void for_each_name(const std::string& directory, const std::function<void(const std::string&)>& handle) {
    DirectoryListing listing(directory);
    std::string name;  // one buffer for every name, grown only for a longer one
    try {
        while (const std::optional<std::string_view> listed = listing.next()) {
            if (*listed == "." || *listed == "..") continue;
            name.assign(*listed);
            handle(name);
        }
    } catch (...) {
        listing.close();  // a failure here leaves in place of the first error
        throw;
    }
    listing.close();
}

}  // namespace support
