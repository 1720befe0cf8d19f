#include "support/files/file_move.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"
#include "tests/fixtures/special_files.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

// Every path below `root`, relative and sorted, with a mark of its type and
// a regular file's content: a picture of a tree to compare before and after.
void describe(const std::string& root, const std::string& relative, std::vector<std::string>& lines) {
    for (const std::string& name : fixtures::list_directory(root + relative)) {
        const std::string path = relative + "/" + name;
        const struct stat status = fixtures::status_of(root + path);
        // Links are tested first and not followed, so status_of has to report on the link itself.
        // This lets tree() finish on a root that holds a link back to itself, such as "linked"
        // further down, which would otherwise be walked without end.
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            // readlink writes no terminating zero, so the string is built from the returned
            // length. On failure that is -1, which the clamp turns into an empty target instead of
            // a huge size_t.
            const ssize_t length = ::readlink((root + path).c_str(), target, sizeof target);
            lines.push_back(path + " -> " +
                            std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0))));
        } else if (S_ISDIR(status.st_mode)) {
            lines.push_back(path + "/");
            describe(root, path, lines);
        } else {
            // Whatever is neither link nor directory is read as a file, a FIFO too, so the test
            // with a FIFO in its source tree looks at the entries one by one instead.
            lines.push_back(path + " = " + fixtures::read_file(root + path));
        }
    }
}

std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> lines;
    describe(root, "", lines);
    return lines;
}

// Makes the system call renameat2 fail with the error number in this
// process from now on, as on a kernel (ENOSYS) or a file system (EINVAL)
// without it; false when that cannot be made to hold.
bool refuse_renameat2(int error_number) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error_number) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return false;
    // Without the filter the call would fail with ENOENT. (The C library
    // reports a kernel's ENOSYS as EINVAL.)
    return ::renameat2(AT_FDCWD, "/nonexistent/a", AT_FDCWD, "/nonexistent/b", RENAME_NOREPLACE) != 0 &&
           errno != ENOENT;
}

// Runs `action` in a child process in which renameat2 fails with the error
// number; returns what the action returned.
std::string without_renameat2(int error_number, const std::function<std::string()>& action) {
    return fixtures::in_child_process(
        [&] { return refuse_renameat2(error_number) ? action() : std::string("renameat2 still works"); });
}

TEST(MoveEntry, RenameWithinOneFileSystemKeepsTheInode) {
    TempDir root;
    fixtures::write_file(root / "source", "moved", 0640);
    const ino_t inode = fixtures::status_of(root / "source").st_ino;
    support::move_entry(root / "source", root / "destination");
    EXPECT_FALSE(fixtures::entry_exists(root / "source"));
    EXPECT_EQ(fixtures::status_of(root / "destination").st_ino, inode);
    EXPECT_EQ(fixtures::read_file(root / "destination"), "moved");
}

TEST(MoveEntry, RenameReplacesAnExistingFile) {
    TempDir root;
    fixtures::write_file(root / "source", "new");
    fixtures::write_file(root / "destination", "old");
    support::move_entry(root / "source", root / "destination");
    EXPECT_EQ(fixtures::read_file(root / "destination"), "new");
    EXPECT_FALSE(fixtures::entry_exists(root / "source"));
}

// Within one file system a directory is not taken as a place to move into: the refusal of the
// rename is reported. Across file systems the same kind of call lands inside the directory, as
// AcrossFileSystemsOntoADirectoryLandsInsideIt shows.
TEST(MoveEntry, FileOntoADirectoryChangesNothing) {
    TempDir root;
    fixtures::write_file(root / "source", "stays");
    fixtures::make_directory(root / "dir");
    const fixtures::Raised error = raised_by([&] { support::move_entry(root / "source", root / "dir"); });
    EXPECT_EQ(error.message,
              "Error renaming file: '" + root / "source" + "' -> '" + root / "dir" + "': Is a directory");
    EXPECT_EQ(error.kind, FileErrorKind::other);
    EXPECT_EQ(tree(root.path()), (std::vector<std::string>{"/dir/", "/source = stays"}));
}

// A rename that would leave the source where it was and call it moved (a
// hard link, the source's own entry through a linked directory) or put a
// link in the place of its own target: refused, and everything stays.
TEST(MoveEntry, RefusesToMoveAFileOntoItself) {
    TempDir root;
    fixtures::make_directory(root / "target");
    fixtures::write_file(root / "target/1234567890_a", "precious");
    // Renaming this link over target/1234567890_a would remove the only entry that holds the bytes
    // and leave a link that names itself.
    fixtures::make_link(root / "target/1234567890_a", root / "1234567890_a");
    fixtures::write_file(root / "1234567890_b", "hard");
    // rename on two names of one inode succeeds and does nothing, so without the refusal the
    // caller would be told of a move while the source name remains.
    ASSERT_EQ(::link((root / "1234567890_b").c_str(), (root / "target/1234567890_b").c_str()), 0);
    // The link leads back to the root, so linked/1234567890_b is another path to the entry
    // 1234567890_b itself, not a second entry.
    fixtures::make_link(root.path(), root / "linked");
    const std::vector<std::string> before = tree(root.path());
    const struct {
        const char* source;
        const char* destination;
    } cases[] = {
        {"1234567890_a", "target/1234567890_a"},
        {"1234567890_b", "target/1234567890_b"},
        {"1234567890_b", "linked/1234567890_b"},
    };
    for (const auto& row : cases) {
        const fixtures::Raised error =
            raised_by([&] { support::move_entry(root / row.source, root / row.destination); });
        EXPECT_EQ(error.message, "Error renaming file: '" + root / row.source + "' -> '" + root / row.destination +
                                     "': Source and destination are the same file");
        EXPECT_EQ(error.kind, FileErrorKind::other);
        EXPECT_EQ(tree(root.path()), before) << row.source << " -> " << row.destination;
    }
}

// Only the rename that would do nothing or put a link in the place of its
// own target is refused; a destination that is a link to the source's
// file, or another link to the file the source links to, is only a link,
// and the rename replaces it. Each case on its own: the source "a", the
// destination "target/a", and "file" the bytes that must stay.
TEST(MoveEntry, RefusedExactlyWhereTheRenameWouldDoNothingOrLoseTheFile) {
    const auto hard_link = [](const TempDir& root) {
        fixtures::write_file(root / "a", "precious");
        fixtures::make_directory(root / "target");
        ASSERT_EQ(::link((root / "a").c_str(), (root / "target/a").c_str()), 0);
    };
    const auto grouping_is_the_source_directory = [](const TempDir& root) {
        fixtures::write_file(root / "a", "precious");
        fixtures::make_link(".", root / "target");
    };
    const auto source_links_to_its_destination = [](const TempDir& root) {
        fixtures::make_directory(root / "target");
        fixtures::write_file(root / "target/a", "precious");
        fixtures::make_link(root / "target/a", root / "a");
    };
    const auto destination_links_to_the_source = [](const TempDir& root) {
        fixtures::write_file(root / "a", "precious");
        fixtures::make_directory(root / "target");
        fixtures::make_link(root / "a", root / "target/a");
    };
    const auto both_link_to_one_file = [](const TempDir& root) {
        fixtures::write_file(root / "file", "precious");
        fixtures::make_link(root / "file", root / "a");
        fixtures::make_directory(root / "target");
        fixtures::make_link(root / "file", root / "target/a");
    };
    const auto destination_links_to_the_source_link = [](const TempDir& root) {
        fixtures::write_file(root / "file", "precious");
        fixtures::make_link(root / "file", root / "a");
        fixtures::make_directory(root / "target");
        fixtures::make_link(root / "a", root / "target/a");
    };
    const struct {
        const char* name;
        std::function<void(const TempDir&)> set_up;
        bool refused;
    } cases[] = {
        {"hard link", hard_link, true},
        {"grouping directory that is the source directory", grouping_is_the_source_directory, true},
        {"source that links to its destination", source_links_to_its_destination, true},
        {"destination that links to the source", destination_links_to_the_source, false},
        {"two links to one file", both_link_to_one_file, false},
        {"destination that links to the source link", destination_links_to_the_source_link, false},
    };
    for (const auto& row : cases) {
        TempDir root;
        row.set_up(root);
        const std::vector<std::string> before = tree(root.path());
        const struct stat source = fixtures::status_of(root / "a");
        const fixtures::Raised error = raised_by([&] { support::move_entry(root / "a", root / "target/a"); });
        if (row.refused) {
            EXPECT_EQ(error.message, "Error renaming file: '" + root / "a" + "' -> '" + root / "target/a" +
                                         "': Source and destination are the same file")
                << row.name;
            EXPECT_EQ(tree(root.path()), before) << row.name;
            continue;
        }
        EXPECT_EQ(error.message, "") << row.name;
        EXPECT_FALSE(fixtures::entry_exists(root / "a")) << row.name;
        const struct stat moved = fixtures::status_of(root / "target/a");
        EXPECT_EQ(moved.st_ino, source.st_ino) << row.name;  // the source's own entry, renamed
        EXPECT_EQ(fixtures::read_file(root / "target/a"), "precious") << row.name;
    }
}

// Without renameat2 (an old kernel, or a file system without the flag) the
// move takes the checked rename and keeps every rule: a new place, a file
// replaced, a file moved onto itself refused, a copy across file systems.
TEST(MoveEntry, WithoutRenameWithoutReplacingTheCheckedRenameServes) {
    for (const int error_number : {ENOSYS, EINVAL}) {
        TempDir root, other("/dev/shm");
        fixtures::write_file(root / "new", "new place");
        fixtures::write_file(root / "replacing", "replacing");
        fixtures::write_file(root / "replaced", "replaced");
        fixtures::write_file(root / "hard", "hard");
        ASSERT_EQ(::link((root / "hard").c_str(), (root / "hard-too").c_str()), 0);
        fixtures::write_file(root / "across", "across");
        const ino_t inode = fixtures::status_of(root / "new").st_ino;
        const std::string report = without_renameat2(error_number, [&] {
            std::string messages;
            for (const auto& [from, to] : {std::pair{root / "new", root / "moved"},
                                           {root / "replacing", root / "replaced"},
                                           {root / "hard", root / "hard-too"},
                                           {root / "across", other / "across"}})
                messages += raised_by([&] { support::move_entry(from, to); }).message + ";";
            return messages;
        });
        EXPECT_EQ(report, ";;Error renaming file: '" + root / "hard" + "' -> '" + root / "hard-too" +
                              "': Source and destination are the same file;;")
            << std::strerror(error_number);
        EXPECT_EQ(tree(root.path()), (std::vector<std::string>{"/hard = hard", "/hard-too = hard", "/moved = new place",
                                                               "/replaced = replacing"}))
            << std::strerror(error_number);
        EXPECT_EQ(fixtures::status_of(root / "moved").st_ino, inode);
        EXPECT_EQ(fixtures::read_file(other / "across"), "across");
    }
}

TEST(MoveEntry, MissingSourceIsNotFound) {
    TempDir root;
    const fixtures::Raised error = raised_by([&] { support::move_entry(root / "gone", root / "there"); });
    EXPECT_EQ(error.message,
              "Error renaming file: '" + root / "gone" + "' -> '" + root / "there" + "': No such file or directory");
    EXPECT_EQ(error.kind, FileErrorKind::not_found);
}

TEST(MoveEntry, FileAcrossFileSystemsIsCopiedThenRemoved) {
    TempDir source, target("/dev/shm");
    const std::string content = fixtures::pattern_bytes(100000);
    fixtures::write_file(source / "file", content, 0751);
    support::move_entry(source / "file", target / "file");
    EXPECT_FALSE(fixtures::entry_exists(source / "file"));
    EXPECT_EQ(fixtures::read_file(target / "file"), content);
    EXPECT_EQ(fixtures::bits_of(target / "file"), 0751u);
}

// A regular file moved to another file system lands by the copy's rule
// whatever stands at the destination: a file there is replaced, bytes and
// bits, and a directory receives it inside, over a file of its name.
TEST(MoveEntry, AcrossFileSystemsAFileLandsByTheCopysRule) {
    const struct {
        const char* name;
        std::function<void(const TempDir&)> set_up;
        const char* landed;
    } cases[] = {
        {"nothing there", [](const TempDir&) {}, "destination"},
        {"a file", [](const TempDir& target) { fixtures::write_file(target / "destination", "older", 0604); },
         "destination"},
        {"a directory", [](const TempDir& target) { fixtures::make_directory(target / "destination"); },
         "destination/1234567890_a"},
        {"a directory holding the name",
         [](const TempDir& target) {
             fixtures::make_directory(target / "destination");
             fixtures::write_file(target / "destination/1234567890_a", "older");
         },
         "destination/1234567890_a"},
    };
    for (const auto& row : cases) {
        TempDir source, target("/dev/shm");
        const std::string content = fixtures::pattern_bytes(70000);
        fixtures::write_file(source / "1234567890_a", content, 0751);
        row.set_up(target);
        support::move_entry(source / "1234567890_a", target / "destination");
        EXPECT_FALSE(fixtures::entry_exists(source / "1234567890_a")) << row.name;
        EXPECT_TRUE(fixtures::read_file(target / row.landed) == content) << row.name;
        EXPECT_EQ(fixtures::bits_of(target / row.landed), 0751u) << row.name;
    }
}

// A source that is a link, moved to another file system, becomes a copy of
// what it names and goes as a link: what it named stays.
TEST(MoveEntry, AcrossFileSystemsALinkSourceLeavesWhatItNames) {
    TempDir source, target("/dev/shm"), outside;
    fixtures::write_file(outside / "file", "outside file", 0640);
    fixtures::make_directory(outside / "dir");
    fixtures::write_file(outside / "dir/inner", "outside inner");
    fixtures::make_link(outside / "file", source / "to-file");
    fixtures::make_link(outside / "dir", source / "to-dir");
    const std::vector<std::string> outside_before = tree(outside.path());
    support::move_entry(source / "to-file", target / "to-file");
    support::move_entry(source / "to-dir", target / "to-dir");
    EXPECT_EQ(tree(source.path()), std::vector<std::string>{});
    EXPECT_EQ(tree(target.path()),
              (std::vector<std::string>{"/to-dir/", "/to-dir/inner = outside inner", "/to-file = outside file"}));
    EXPECT_EQ(fixtures::bits_of(target / "to-file"), 0640u);
    EXPECT_EQ(tree(outside.path()), outside_before);
}

// A rename between two mounts of one file system is refused as one across
// file systems, so there a destination can be the source's own file: a hard
// link, or a grouping directory that is the source directory, is refused as
// the rename would be; a link to the source is refused by the copy, which
// would write through it. Everything stays.
TEST(MoveEntry, AcrossMountsTheSourcesOwnFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    const struct {
        const char* name;
        const char* mounted;      // below the root: the directory mounted again at "view"
        const char* destination;  // below "view"
        std::function<void(const TempDir&)> set_up;
        const char* operation;
    } cases[] = {
        {"hard link", "other", "a",
         [](const TempDir& root) { ASSERT_EQ(::link((root / "source/a").c_str(), (root / "other/a").c_str()), 0); },
         "Error renaming file"},
        {"grouping directory that is the source directory", "source", "a", [](const TempDir&) {},
         "Error renaming file"},
        {"link to the source", "other", "a",
         [](const TempDir& root) { fixtures::make_link(root / "source/a", root / "other/a"); }, "Error copying file"},
    };
    for (const auto& row : cases) {
        TempDir root;
        fixtures::make_directory(root / "source");
        fixtures::make_directory(root / "other");
        fixtures::make_directory(root / "view");
        fixtures::write_file(root / "source/a", "precious");
        row.set_up(root);
        const std::vector<std::string> before = tree(root.path());
        const std::string destination = root / "view/" + row.destination;
        const std::string report = fixtures::in_child_process([&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount((root / row.mounted).c_str(), (root / "view").c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("no bind mount");
            return raised_by([&] { support::move_entry(root / "source/a", destination); }).message;
        });
        EXPECT_EQ(report, std::string(row.operation) + ": '" + root / "source/a" + "' -> '" + destination +
                              "': Source and destination are the same file")
            << row.name;
        EXPECT_EQ(tree(root.path()), before) << row.name;
    }
}

TEST(MoveEntry, TreeAcrossFileSystemsReplacesLinksByCopies) {
    TempDir source, target("/dev/shm"), outside;
    fixtures::write_file(outside / "file", "outside file");
    fixtures::make_directory(outside / "dir");
    fixtures::write_file(outside / "dir/inner", "outside inner");
    fixtures::make_directory(source / "tree");
    fixtures::write_file(source / "tree/top", "top", 0600);
    fixtures::make_directory(source / "tree/a");
    fixtures::make_directory(source / "tree/a/b");
    fixtures::write_file(source / "tree/a/b/deep", "deep", 0755);
    fixtures::make_link(outside / "file", source / "tree/link-to-file");
    fixtures::make_link(outside / "dir", source / "tree/link-to-dir");
    const fixtures::Umask umask(022);

    support::move_entry(source / "tree", target / "tree");

    EXPECT_FALSE(fixtures::entry_exists(source / "tree"));
    EXPECT_EQ(tree(target.path()), (std::vector<std::string>{
                                       "/tree/",
                                       "/tree/a/",
                                       "/tree/a/b/",
                                       "/tree/a/b/deep = deep",
                                       "/tree/link-to-dir/",
                                       "/tree/link-to-dir/inner = outside inner",
                                       "/tree/link-to-file = outside file",
                                       "/tree/top = top",
                                   }));
    EXPECT_EQ(fixtures::bits_of(target / "tree/a"), 0755u);
    EXPECT_EQ(fixtures::bits_of(target / "tree/top"), 0600u);
    EXPECT_EQ(fixtures::bits_of(target / "tree/a/b/deep"), 0755u);
    // The links went as links: what they pointed to is untouched.
    EXPECT_EQ(tree(outside.path()),
              (std::vector<std::string>{"/dir/", "/dir/inner = outside inner", "/file = outside file"}));
}

// An existing directory as destination means a move into it: the last component of the source is
// appended, so target/dir becomes target/dir/1234567890_a. This holds for a file and for a
// directory alike.
TEST(MoveEntry, AcrossFileSystemsOntoADirectoryLandsInsideIt) {
    TempDir source, target("/dev/shm");
    fixtures::write_file(source / "1234567890_a", "file");
    fixtures::make_directory(source / "1234567890_d");
    fixtures::write_file(source / "1234567890_d/x", "x");
    fixtures::make_directory(target / "dir");
    support::move_entry(source / "1234567890_a", target / "dir");
    support::move_entry(source / "1234567890_d", target / "dir");
    EXPECT_EQ(tree(target.path()), (std::vector<std::string>{"/dir/", "/dir/1234567890_a = file", "/dir/1234567890_d/",
                                                             "/dir/1234567890_d/x = x"}));
    EXPECT_EQ(tree(source.path()), std::vector<std::string>{});
}

// The existing dir/d is merged into, not replaced: new is added beside old, which has no
// counterpart in the source and stays.
TEST(MoveEntry, AcrossFileSystemsFillsAnExistingDirectoryInPlace) {
    TempDir source, target("/dev/shm");
    fixtures::make_directory(source / "d");
    fixtures::write_file(source / "d/new", "new");
    fixtures::make_directory(target / "dir");
    fixtures::make_directory(target / "dir/d");
    fixtures::write_file(target / "dir/d/old", "old");
    support::move_entry(source / "d", target / "dir");
    EXPECT_EQ(tree(target.path()),
              (std::vector<std::string>{"/dir/", "/dir/d/", "/dir/d/new = new", "/dir/d/old = old"}));
}

TEST(MoveEntry, TreeWithALinkToItsOwnAncestorFailsAndStaysWhole) {
    TempDir source, target("/dev/shm");
    fixtures::make_directory(source / "tree");
    fixtures::make_directory(source / "tree/sub");
    fixtures::write_file(source / "tree/sub/file", "keep");
    // Seen from tree/sub, ".." is tree, so copying tree/sub/up would start on tree again. The
    // kernel resolves this single link without trouble; the error comes from meeting a directory
    // that is already being copied, and it comes at the first repeat, not after many levels.
    fixtures::make_link("..", source / "tree/sub/up");
    const std::vector<std::string> before = tree(source.path());
    const std::size_t descriptors = fixtures::open_descriptors();
    const fixtures::Raised error = raised_by([&] { support::move_entry(source / "tree", target / "tree"); });
    EXPECT_EQ(error.message,
              "Error opening directory: '" + source / "tree/sub/up" + "': Too many levels of symbolic links");
    EXPECT_EQ(tree(source.path()), before);
    EXPECT_EQ(fixtures::open_descriptors(), descriptors);  // every listing on the way down is closed
}

TEST(MoveEntry, TreeHoldingAFifoFailsAndStaysWhole) {
    TempDir source, target("/dev/shm");
    fixtures::make_directory(source / "tree");
    fixtures::write_file(source / "tree/file", "keep");
    ASSERT_EQ(::mkfifo((source / "tree/fifo").c_str(), 0644), 0);
    const fixtures::Raised error = raised_by([&] { support::move_entry(source / "tree", target / "tree"); });
    EXPECT_EQ(error.message, "read (" + source / "tree/fifo" + "): Not a regular file");
    EXPECT_EQ(fixtures::read_file(source / "tree/file"), "keep");
    EXPECT_TRUE(fixtures::entry_exists(source / "tree/fifo"));
}

// A destination inside the tree that is no regular file fails the copy, so
// the source stays whole and the node keeps its bits.
TEST(MoveEntry, TreeMeetingADestinationThatIsNoRegularFileStaysWhole) {
    TempDir source, target("/dev/shm");
    fixtures::make_directory(source / "tree");
    fixtures::write_file(source / "tree/file", "keep", 0644);
    fixtures::make_levels(target.path(), "dir/tree");  // filled in place
    // The move into dir lands at dir/tree, which exists, and so meets this FIFO as the destination
    // of tree/file. Bytes sent into it would show in unread(), and setting the source's 0644 on it
    // would show in st_mode.
    fixtures::FifoReader fifo(target / "dir/tree/file", 0600);
    const std::vector<std::string> before = tree(source.path());
    const fixtures::Raised error = raised_by([&] { support::move_entry(source / "tree", target / "dir"); });
    EXPECT_EQ(error.message, "write (" + target / "dir/tree/file" + "): Not a regular file");
    EXPECT_EQ(tree(source.path()), before);
    EXPECT_EQ(fixtures::status_of(target / "dir/tree/file").st_mode, S_IFIFO | 0600u);
    EXPECT_EQ(fifo.unread(), "");
}

// The source goes only after a complete copy: a disk that fills up midway
// leaves the source as it was.
TEST(MoveEntry, FullDiskAcrossFileSystemsKeepsTheSourceWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir source, target;
    // The disk is mounted on the target path, which makes the target both another file system and
    // too small: 2 MiB cannot fit into 1 MiB. Declared after target, it is destroyed before it.
    const fixtures::SmallDisk disk(target.path(), "1m");
    fixtures::make_directory(source / "tree");
    fixtures::write_file(source / "tree/small", "small");
    fixtures::write_file(source / "tree/big", fixtures::pattern_bytes(2 * 1024 * 1024));
    const std::vector<std::string> before = tree(source.path());
    const fixtures::Raised error = raised_by([&] { support::move_entry(source / "tree", target / "tree"); });
    EXPECT_EQ(error.message, "write (" + target / "tree/big" + "): No space left on device");
    EXPECT_EQ(tree(source.path()), before);
}

// In a sticky directory, an entry of another owner can be neither renamed nor
// unlinked by uid 65534: the copy is made, the removal fails, both stay.
TEST(MoveEntry, PermissionFallbackKeepsCopyAndSource) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up owners";
    TempDir source, target;
    // Mode 01777 lets uid 65534 write to the directory, while the sticky bit keeps it from
    // removing an entry that root owns.
    ASSERT_EQ(::chmod(source.path().c_str(), 01777), 0);
    fixtures::write_file(source / "1234567890_a", "guarded", 0644);  // owned by root
    // The target belongs to the user who moves, so creating the copy succeeds. Neither directory
    // is asked for under /dev/shm, because here the refused rename, not a file system boundary,
    // has to start the copy.
    ASSERT_EQ(::chown(target.path().c_str(), 65534, 65534), 0);
    const std::string report = fixtures::as_nobody([&] {
        return raised_by([&] { support::move_entry(source / "1234567890_a", target / "1234567890_a"); }).message;
    });
    // The error names the deletion, not the rename: the refused rename led to a copy, and removing
    // the source is the step that failed last.
    EXPECT_EQ(report, "Error deleting file: '" + source / "1234567890_a" + "': Operation not permitted");
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), "guarded");
    EXPECT_EQ(fixtures::read_file(target / "1234567890_a"), "guarded");
}

}  // namespace
