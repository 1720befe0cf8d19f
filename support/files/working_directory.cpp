#include "support/files/working_directory.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

namespace {

std::string working_directory() {
    std::unique_ptr<char, decltype(&std::free)> buffer(::getcwd(nullptr, 0), &std::free);
    if (!buffer) {
        const int error_number = errno;
        throw FileError("Error getting current directory", error_number, "./");
    }
    return buffer.get();
}

}  // namespace

std::string current_directory() {
    const char* pwd = std::getenv("PWD");
    // A "PWD" with a "." or ".." component is no logical working directory:
    // "/p/link/.." reaches the parent of the link's target, but cleans to "/p".
    if (pwd && pwd[0] == '/' && !has_dot_component(pwd)) {
        // "." is asked only once "PWD" has an answer.
        const std::optional<struct stat> named = status_if_present(pwd);
        const std::optional<struct stat> dot = named ? status_if_present(".") : std::nullopt;
        if (dot && identity_of(*named) == identity_of(*dot)) return pwd;
    }
    return working_directory();
}

std::string expand_path(std::string_view path) {
    const std::string base = current_directory();
    return expand_path(path, base);
}

}  // namespace support
