#pragma once
// An open listing of a directory: names one at a time, in the order the
// file system gives them ("." and ".." among them), closed exactly once.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>

namespace support {

class DirectoryListing {
public:
    // Raises FileError "Error opening directory".
    explicit DirectoryListing(std::string path);
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    // A safety net only: for_each_name always closes explicitly.
    ~DirectoryListing();

    // The next raw name, or none at the end; raises "Error reading directory entries".
    // The name stays valid until the next call or the close.
    std::optional<std::string_view> next();
    // Raises "Error closing directory"; the close is never tried twice.
    void close();

private:
    std::string path_;
    DIR* directory_;
};

// Calls `handle` with each name of the directory other than "." and "..",
// streaming; the name handed over is valid only during that call. The
// listing is closed on every way out; a failed close raised while another
// error leaves replaces that error.
void for_each_name(const std::string& directory, const std::function<void(const std::string&)>& handle);

}  // namespace support
