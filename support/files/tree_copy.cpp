#include "support/files/tree_copy.h"

#include <cerrno>
#include <optional>
#include <set>

#include "support/errors.h"
#include "support/files/directories.h"
#include "support/files/directory_listing.h"
#include "support/files/file_copy.h"
#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

namespace {

// One recursive copy. It remembers the source directories on its way down
// and the directories it writes into, so that a link to an ancestor or a
// destination inside the source ends the copy instead of feeding it forever.
class TreeCopy {
public:
    void copy_node(const std::string& source, const std::string& destination) {
        const std::optional<FileIdentity> directory = directory_identity(source);
        if (!directory) {
            copy_entry(source, destination);
            return;
        }
        if (on_the_way_.contains(*directory) || filled_.contains(*directory)) throw met_again(source);
        if (directory_to_fill(destination) == directory) throw met_again(source);
        on_the_way_.insert(*directory);
        for_each_name(
            source, [&](const std::string& name) { copy_node(join_path(source, name), join_path(destination, name)); });
        on_the_way_.erase(*directory);
    }

private:
    static FileError met_again(const std::string& source) {
        return FileError("Error opening directory", ELOOP, source);
    }

    // An existing directory is filled in place; a missing one is made.
    // Its identity, when it still stands there, is remembered.
    std::optional<FileIdentity> directory_to_fill(const std::string& destination) {
        std::optional<FileIdentity> target = directory_identity(destination);
        if (!target) {
            make_directory(destination);
            target = directory_identity(destination);
        }
        if (target) filled_.insert(*target);
        return target;
    }

    std::set<FileIdentity> on_the_way_;
    std::set<FileIdentity> filled_;
};

}  // namespace

void copy_tree(const std::string& source, const std::string& destination) {
    TreeCopy copy;
    if (is_directory(destination))
        copy.copy_node(source, join_path(destination, last_component(source)));
    else
        copy.copy_node(source, destination);
}

}  // namespace support
