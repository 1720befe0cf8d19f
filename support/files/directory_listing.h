#pragma once
// An open listing of a directory: names one at a time, in the order the
// file system gives them ("." and ".." among them), closed exactly once.
#include <functional>
#include <memory>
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

    // The next raw name, or none at the end; raises "Error reading directory entries".
    // The name stays valid until the next call or the close.
    std::optional<std::string_view> next();
    // Raises "Error closing directory"; the close is never tried twice.
    void close();

private:
    // closedir(3) closes the listing's descriptor too, so the DIR is its one
    // owner. (A descriptor owner would need open(2) and fdopendir(3), which
    // asks fcntl(2) once more for every listing.) Closing at destruction is
    // a safety net only: for_each_name always closes explicitly.
    struct CloseDirectory {
        void operator()(DIR* directory) const noexcept { ::closedir(directory); }
    };

    std::string path_;
    std::unique_ptr<DIR, CloseDirectory> directory_;
};

// Calls `handle` with each name of the directory other than "." and "..",
// streaming; the name handed over is valid only during that call. The
// listing is closed on every way out; a failed close raised while another
// error leaves replaces that error.
void for_each_name(const std::string& directory, const std::function<void(const std::string&)>& handle);

}  // namespace support
