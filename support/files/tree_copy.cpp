#include "support/files/tree_copy.h"

#include <cerrno>
#include <set>
#include <utility>

#include "support/errors.h"
#include "support/files/directories.h"
#include "support/files/directory_listing.h"
#include "support/files/file_copy.h"
#include "support/paths.h"

namespace support {

namespace {

constexpr mode_t permission_mask = 0777;
// A directory being filled is its owner's alone: no one else can enter it
// half copied, and it can be filled whatever bits its source has.
constexpr mode_t filling_mode = 0700;

bool names_directory(const std::optional<struct stat>& status) { return status && S_ISDIR(status->st_mode); }

void change_permissions(const std::string& path, mode_t bits) {
    if (::chmod(path.c_str(), bits) != 0) throw FileError("Error changing permissions", errno, path);
}

const std::string& path_of(const std::string& source) { return source; }
const std::string& path_of(const SourceFile& source) { return source.file.path(); }

// The copy of one file, by path or open already, by the rule of copy_entry,
// with the destination's status at hand: a destination that is a directory
// receives it inside.
template <typename Source>
auto copy_into_place(const Source& source, const std::string& destination,
                     const std::optional<struct stat>& destination_status) {
    if (names_directory(destination_status))
        return copy_file(source, join_path(destination, last_component(path_of(source))));
    return copy_file(source, destination, destination_status);
}

// The top of a copy: a destination that is a directory receives the copy
// inside, under the source's last component. Hands the destination that
// results, with its status, to `copy`.
template <typename Copy>
auto copy_at_top(const std::string& source, const std::string& destination,
                 const std::optional<struct stat>& destination_status, Copy&& copy) {
    if (!names_directory(destination_status)) return copy(destination, destination_status);
    const std::string inside = join_path(destination, last_component(source));
    return copy(inside, status_if_present(inside));
}

// One recursive copy. It remembers the source directories on its way down
// and the directories it writes into, so that a link to an ancestor or a
// destination inside the source ends the copy instead of feeding it forever.
class TreeCopy {
public:
    CopiedNode copy_node(std::string name, const std::string& source, const std::string& destination,
                         const std::optional<struct stat>& destination_status) {
        CopiedNode node;
        node.name = std::move(name);
        // One query tells a file or a directory; only a link needs a second.
        const std::optional<struct stat> own = link_status_if_present(source);
        const bool link = own && S_ISLNK(own->st_mode);
        const std::optional<struct stat> followed = link ? status_if_present(source) : own;
        if (names_directory(followed)) {
            std::vector<CopiedNode> children = copy_directory(source, destination, destination_status, *followed);
            node.version = version_of(*own);
            node.listed = !link;  // a link is removed as a link, so its entries are not kept
            if (node.listed) node.children = std::move(children);
            return node;
        }
        const struct stat read = copy_into_place(source, destination, destination_status);
        node.version = version_of(link ? *own : read);
        return node;
    }

private:
    static FileError met_again(const std::string& source) {
        return FileError("Error opening directory", ELOOP, source);
    }

    std::vector<CopiedNode> copy_directory(const std::string& source, const std::string& destination,
                                           const std::optional<struct stat>& destination_status,
                                           const struct stat& source_status) {
        const FileIdentity directory = identity_of(source_status);
        if (on_the_way_.contains(directory) || filled_.contains(directory)) throw met_again(source);
        const bool made = !names_directory(destination_status);
        const std::optional<FileIdentity> target =
            made ? make_directory_to_fill(destination) : identity_of(*destination_status);
        if (target == directory) throw met_again(source);
        if (target) filled_.insert(*target);

        on_the_way_.insert(directory);
        std::vector<CopiedNode> children;
        for_each_name(source, [&](const std::string& name) {
            const std::string inner_destination = join_path(destination, name);
            // A directory it made holds nothing it did not put there (no one
            // else may enter it), so its entries' places need no query.
            const std::optional<struct stat> inner_status = made ? std::nullopt : status_if_present(inner_destination);
            children.push_back(copy_node(name, join_path(source, name), inner_destination, inner_status));
        });
        on_the_way_.erase(directory);

        const mode_t bits = source_status.st_mode & permission_mask;
        if (made && bits != filling_mode) change_permissions(destination, bits);
        return children;
    }

    // Makes a directory to fill, the owner's alone; returns its identity
    // when it is there as a directory.
    static std::optional<FileIdentity> make_directory_to_fill(const std::string& destination) {
        make_directory(destination, filling_mode);
        const std::optional<struct stat> made = status_if_present(destination);
        if (!names_directory(made)) return std::nullopt;
        // Only a umask that takes the owner's own bits leaves it otherwise.
        if ((made->st_mode & permission_mask) != filling_mode) change_permissions(destination, filling_mode);
        return identity_of(*made);
    }

    std::set<FileIdentity> on_the_way_;
    std::set<FileIdentity> filled_;
};

}  // namespace

NodeVersion version_of(const struct stat& status) {
    return {identity_of(status), static_cast<mode_t>(status.st_mode & S_IFMT), status.st_ctim, status.st_nlink};
}

bool operator==(const NodeVersion& left, const NodeVersion& right) {
    return left.identity == right.identity && left.type == right.type &&
           left.change_time.tv_sec == right.change_time.tv_sec &&
           left.change_time.tv_nsec == right.change_time.tv_nsec && left.links == right.links;
}

CopiedNode copy_tree(const std::string& source, const std::string& destination,
                     const std::optional<struct stat>& destination_status) {
    TreeCopy copy;
    return copy_at_top(source, destination, destination_status,
                       [&](const std::string& place, const std::optional<struct stat>& place_status) {
                           return copy.copy_node(source, source, place, place_status);
                       });
}

std::optional<CopiedNode> copy_regular_file(const std::string& source, const std::string& destination,
                                            const DestinationQuery& destination_status) {
    const std::optional<struct stat> read = with_regular_source(source, [&](const SourceFile& file) {
        if (copy_to_new_file(file, destination)) return;
        copy_at_top(path_of(file), destination, destination_status(file.status),
                    [&](const std::string& place, const std::optional<struct stat>& place_status) {
                        copy_into_place(file, place, place_status);
                    });
    });
    if (!read) return std::nullopt;
    CopiedNode node;
    node.name = source;
    node.version = version_of(*read);
    return node;
}

}  // namespace support
