#include "support/files/file_copy.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/opens.h"
#include "tests/fixtures/raised.h"
#include "tests/fixtures/special_files.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;
using support::FileErrorKind;

TEST(CopyFile, CopiesEveryByteWhateverTheSize) {
    TempDir root;
    // Sizes lie at, just below and just above 32768, at its double and at 3 * 32768 + 5 = 98309,
    // so full, partial and empty last portions all occur. The copy from the round before is
    // overwritten each time.
    for (const std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 65536u, 100000u, 3u * 32768u + 5u}) {
        const std::string content = fixtures::pattern_bytes(size);
        fixtures::write_file(root / "source", content);
        support::copy_file(root / "source", root / "copy");
        EXPECT_EQ(fixtures::read_file(root / "copy"), content) << size << " bytes";
    }
}

TEST(CopyFile, PermissionBitsFollowTheSourceAndNotTheUmask) {
    TempDir root;
    // This umask would cut a newly created 0644 file down to 0600. The copy must still end up with
    // 0644, so the mode given at creation is not enough.
    const fixtures::Umask umask(077);
    const struct {
        mode_t source;
        mode_t copy;
    } cases[] = {{0644, 0644}, {04755, 0755}, {02750, 0750}, {01777, 0777}, {0400, 0400}, {0, 0}};
    // Set-user-ID, set-group-ID and sticky bits are dropped and the nine permission bits are kept:
    // 04755 gives 0755 and 01777 gives 0777.
    for (const auto& row : cases) {
        if ((row.source & 0400) == 0 && ::geteuid() != 0) continue;  // only root reads a file without read bits
        // Each mode gets its own pair of names, so every copy is a newly created file and not one
        // that inherits the bits of an earlier round.
        const std::string source = root / ("source-" + std::to_string(row.source));
        const std::string copy = root / ("copy-" + std::to_string(row.source));
        fixtures::write_file(source, "bits", row.source);
        support::copy_file(source, copy);
        EXPECT_EQ(fixtures::bits_of(copy), row.copy) << std::oct << row.source;
    }
}

// An existing file's set-user-ID, set-group-ID and sticky bits go too: the
// new bytes must not run with its owner's rights.
TEST(CopyFile, ReplacesAnExistingFilesContentAndBits) {
    TempDir root;
    const struct {
        mode_t source;
        mode_t existing;
    } cases[] = {{0640, 0606}, {0755, 04755}, {0755, 02755}, {0755, 06755}, {0644, 01644}};
    for (const auto copy : {&support::copy_entry, &support::copy_file}) {
        for (const auto& row : cases) {
            fixtures::write_file(root / "source", "new", row.source);
            fixtures::write_file(root / "destination", "old and much longer", row.existing);
            copy(root / "source", root / "destination");
            EXPECT_EQ(fixtures::read_file(root / "destination"), "new");
            EXPECT_EQ(fixtures::bits_of(root / "destination"), row.source) << std::oct << row.existing;
        }
    }
}

TEST(CopyFile, LinkSourceGivesARegularFileWithTheTargetsBytesAndBits) {
    TempDir root;
    fixtures::write_file(root / "target", "through the link", 0751);
    fixtures::make_link(root / "target", root / "link");
    // The link is followed, so the result has the target's bytes and its mode 0751 and is not
    // itself a link.
    support::copy_file(root / "link", root / "copy");
    EXPECT_TRUE(S_ISREG(fixtures::status_of(root / "copy").st_mode));
    EXPECT_EQ(fixtures::read_file(root / "copy"), "through the link");
    EXPECT_EQ(fixtures::bits_of(root / "copy"), 0751u);
}

TEST(CopyFile, DanglingLinkIsNotFoundAndCreatesNothing) {
    TempDir root;
    fixtures::make_link(root / "missing", root / "link");
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "link", root / "copy"); });
    EXPECT_EQ(error.message, "Error opening file with mode 'r': '" + root / "link" + "': No such file or directory");
    EXPECT_EQ(error.kind, FileErrorKind::not_found);
    EXPECT_FALSE(fixtures::entry_exists(root / "copy"));
}

// A directory where the file itself must go cannot be opened for writing:
// named as the destination of copy_file, or the joined path inside the
// destination of copy_entry, which is not tested again.
TEST(CopyFile, DestinationThatIsADirectoryCannotBeOpened) {
    TempDir root;
    fixtures::write_file(root / "name", "x");
    fixtures::make_levels(root.path(), "dir/name");
    const struct {
        struct stat (*copy)(const std::string&, const std::string&);
        const char* destination;
        const char* opened;
    } cases[] = {{&support::copy_file, "dir", "dir"}, {&support::copy_entry, "dir", "dir/name"}};
    for (const auto& row : cases) {
        const fixtures::Raised error = raised_by([&] { row.copy(root / "name", root / row.destination); });
        EXPECT_EQ(error.message, "Error opening file with mode 'wb': '" + root / row.opened + "': Is a directory");
        EXPECT_EQ(error.kind, FileErrorKind::other);
    }
    EXPECT_EQ(fixtures::list_directory(root / "dir/name"), std::vector<std::string>{});
}

// The same file reached as itself, through a hard link, through a linked
// directory and through a link that names it.
TEST(CopyFile, RefusesToCopyAFileOntoItself) {
    TempDir root;
    // Opening the destination with truncation would empty the source, since they are one file. The
    // content is compared after every attempt, so a refusal that came too late would show.
    const std::string content = fixtures::pattern_bytes(40000);
    fixtures::make_directory(root / "dir");
    fixtures::write_file(root / "dir/file", content, 0640);
    // A hard link has a different path but the same device and inode, so comparing path names
    // would not detect it.
    ASSERT_EQ(::link((root / "dir/file").c_str(), (root / "hard").c_str()), 0);
    fixtures::make_link(root / "dir", root / "linked");
    fixtures::make_link(root / "dir/file", root / "link-to-file");
    for (const std::string& destination :
         {root / "dir/file", root / "hard", root / "linked/file", root / "link-to-file"}) {
        const fixtures::Raised error = raised_by([&] { support::copy_file(root / "dir/file", destination); });
        EXPECT_EQ(error.message, "Error copying file: '" + root / "dir/file" + "' -> '" + destination +
                                     "': Source and destination are the same file");
        EXPECT_EQ(error.kind, FileErrorKind::other);
        EXPECT_EQ(fixtures::read_file(root / "dir/file"), content);
    }
}

TEST(CopyFile, DirectorySourceTouchesNoDestination) {
    TempDir root;
    fixtures::make_directory(root / "dir");
    fixtures::write_file(root / "existing", "keep me", 0600);
    for (const std::string& destination : {root / "new", root / "existing"}) {
        const fixtures::Raised error = raised_by([&] { support::copy_file(root / "dir", destination); });
        EXPECT_EQ(error.message, "read (" + root / "dir" + "): Is a directory");
        EXPECT_FALSE(error.kind);
    }
    EXPECT_FALSE(fixtures::entry_exists(root / "new"));
    EXPECT_EQ(fixtures::read_file(root / "existing"), "keep me");
    EXPECT_EQ(fixtures::bits_of(root / "existing"), 0600u);
}

TEST(CopyFile, FifoSourceNeitherBlocksNorTouchesTheDestination) {
    TempDir root;
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
    fixtures::write_file(root / "existing", "keep me");
    // Opening a FIFO for reading normally waits until someone opens it for writing, and here
    // nobody does. The copy has to get past the open and refuse the file by its type.
    const auto start = std::chrono::steady_clock::now();
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "fifo", root / "existing"); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(error.message, "read (" + root / "fifo" + "): Not a regular file");
    EXPECT_EQ(fixtures::read_file(root / "existing"), "keep me");
}

// A device is opened and then refused by its type; a socket cannot even be
// opened. Neither touches the destination.
TEST(CopyFile, DeviceAndSocketSourcesTouchNoDestination) {
    TempDir root;
    fixtures::write_file(root / "existing", "keep me");
    const std::string socket_path = root / "socket";
    const fixtures::BoundSocket socket(socket_path);
    // /dev/zero opens without trouble and never reaches an end, so reading it would fill the
    // destination without limit. Opening a socket by its path fails with ENXIO, hence the
    // different message.
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {"/dev/zero", "read (/dev/zero): Not a regular file"},
        {socket_path, "Error opening file with mode 'r': '" + socket_path + "': No such device or address"},
    };
    for (const auto& row : cases) {
        const fixtures::Raised error = raised_by([&] { support::copy_file(row.source, root / "existing"); });
        EXPECT_EQ(error.message, row.message);
        EXPECT_EQ(fixtures::read_file(root / "existing"), "keep me");
    }
}

// A FIFO at the destination with nobody reading it would stall the run for
// good: its status refuses it, and it is never opened.
TEST(CopyFile, FifoDestinationWithoutAReaderFailsAtOnce) {
    TempDir root;
    fixtures::write_file(root / "source", "bytes");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
    fixtures::OpenWatch watch(root / "fifo");
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "source", root / "fifo"); });
    EXPECT_EQ(error.message, "write (" + root / "fifo" + "): Not a regular file");
    EXPECT_FALSE(error.kind);
    EXPECT_FALSE(watch.opened());
    EXPECT_TRUE(S_ISFIFO(fixtures::status_of(root / "fifo").st_mode));
    EXPECT_EQ(fixtures::read_file(root / "source"), "bytes");
}

// A device, a FIFO that has a reader and a socket would take the bytes
// elsewhere while the entry counts as copied. The status taken before the
// open refuses each, and a link to one: none is opened, no bits change.
TEST(CopyFile, DestinationThatIsNoRegularFileIsRefusedUnopened) {
    // The second directory holds the targets of the links, so that each linked node is reached
    // through its link alone.
    TempDir root, elsewhere;
    fixtures::write_file(root / "source", "bytes", 0644);
    // With a reader present, opening the FIFO for writing would succeed at once. Neither blocking
    // nor an open error can therefore stand in for the check of its type.
    fixtures::FifoReader fifo(root / "fifo", 0600);
    fixtures::FifoReader linked_fifo(elsewhere / "fifo", 0600);
    fixtures::make_link(elsewhere / "fifo", root / "link-to-fifo");
    const fixtures::BoundSocket socket(root / "socket");
    std::vector<std::string> destinations = {"fifo", "link-to-fifo", "socket"};
    if (::geteuid() == 0) {  // only root makes device nodes
        fixtures::make_null_device(root / "device", 0600);
        fixtures::make_null_device(elsewhere / "device", 0600);
        fixtures::make_link(elsewhere / "device", root / "link-to-device");
        destinations.insert(destinations.end(), {"device", "link-to-device"});
    }
    // Taken once all nodes exist and before the first copy, so that any node added, removed or
    // altered by a copy shows in the comparisons below.
    const auto nodes = fixtures::nodes_in(root.path());
    const auto nodes_elsewhere = fixtures::nodes_in(elsewhere.path());
    std::vector<std::unique_ptr<fixtures::OpenWatch>> watches;
    for (const std::string& name : destinations) watches.push_back(std::make_unique<fixtures::OpenWatch>(root / name));
    // Counted after the watches, readers and socket are set up, because they may hold descriptors
    // of their own.
    const std::size_t descriptors = fixtures::open_descriptors();
    for (const auto copy : {&support::copy_entry, &support::copy_file}) {
        for (const std::string& name : destinations) {
            const fixtures::Raised error = raised_by([&] { copy(root / "source", root / name); });
            EXPECT_EQ(error.message, "write (" + root / name + "): Not a regular file") << name;
            EXPECT_FALSE(error.kind) << name;
        }
    }
    // Checked after both functions have tried every destination; the watches stay in place until
    // the end of the test.
    for (std::size_t index = 0; index < destinations.size(); ++index)
        EXPECT_FALSE(watches[index]->opened()) << destinations[index];
    EXPECT_EQ(fixtures::open_descriptors(), descriptors);
    EXPECT_EQ(fixtures::nodes_in(root.path()), nodes);
    EXPECT_EQ(fixtures::nodes_in(elsewhere.path()), nodes_elsewhere);
    EXPECT_EQ(fifo.unread(), "");
    EXPECT_EQ(linked_fifo.unread(), "");
    EXPECT_EQ(fixtures::read_file(root / "source"), "bytes");
}

// What appears at the destination while the source is being opened is
// refused before its bits are changed and before the first byte.
TEST(CopyEntry, NoRegularFileThatAppearsAfterTheStatusIsRefusedBeforeAnyByte) {
    if (::geteuid() != 0) GTEST_SKIP() << "device nodes and fanotify need root";
    TempDir root, elsewhere;
    fixtures::write_file(root / "source", fixtures::pattern_bytes(40000), 0644);
    fixtures::make_null_device(elsewhere / "device", 0600);
    // The reader stays attached when the FIFO is renamed, since renaming keeps the inode. Its
    // unread bytes at the end therefore show whether the copy wrote anything.
    fixtures::FifoReader fifo(elsewhere / "fifo", 0600);
    for (const char* name : {"device", "fifo"}) {
        const std::string destination = root / name;
        // Opening the source triggers the rename. The copy has by then seen no destination, and
        // now finds a device or FIFO when it opens one, so only a second look at the open file can
        // refuse it.
        fixtures::OnFirstOpen arrival(root / "source", [&] {
            if (::rename((elsewhere / name).c_str(), destination.c_str()) != 0) throw std::runtime_error("rename");
        });
        if (!arrival.active()) GTEST_SKIP() << "no fanotify permission events here";
        // Taken under the old name; the rename moves the same node, so its status can be compared
        // with the one found at the destination afterwards.
        const struct stat before = fixtures::status_of(elsewhere / name);
        const std::size_t descriptors = fixtures::open_descriptors();
        const fixtures::Raised error = raised_by([&] { support::copy_entry(root / "source", destination); });
        // If the rename never happened, the copy would simply have created a regular file and the
        // checks below would say nothing about this case.
        ASSERT_TRUE(arrival.ran()) << name;
        EXPECT_EQ(error.message, "write (" + destination + "): Not a regular file") << name;
        EXPECT_FALSE(error.kind) << name;
        const struct stat after = fixtures::status_of(destination);
        // The source has 0644 and the node 0600, so a mode change made before the refusal would be
        // visible here.
        EXPECT_EQ(after.st_mode, before.st_mode) << name;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << name;
        EXPECT_EQ(fixtures::open_descriptors(), descriptors) << name;
    }
    EXPECT_EQ(fifo.unread(), "");
    EXPECT_EQ(fixtures::read_file(root / "source"), fixtures::pattern_bytes(40000));
}

// A status that a caller took before something else came to stand at the
// destination, once a regular file: what the open reaches is refused by its
// own status, with nothing written or emptied and no bits changed.
TEST(CopyFile, WhatTheOpenReachesOverrulesAnEarlierStatus) {
    TempDir root, elsewhere;
    const std::string content = fixtures::pattern_bytes(40000);
    fixtures::write_file(root / "source", content, 0640);
    fixtures::write_file(root / "older", "an older copy");
    const struct stat earlier = fixtures::status_of(root / "older");
    ASSERT_EQ(::link((root / "source").c_str(), (root / "hard").c_str()), 0);
    fixtures::make_link(root / "source", root / "symbolic");
    fixtures::FifoReader fifo(elsewhere / "fifo", 0600);
    fixtures::make_link(elsewhere / "fifo", root / "link-to-fifo");
    struct Case {
        std::string name, message;
        std::optional<FileErrorKind> kind;  // none: an input/output error of no kind
    };
    const std::string same = "Error copying file: '" + root / "source" + "' -> '";
    const std::string same_end = "': Source and destination are the same file";
    std::vector<Case> cases = {
        {"hard", same + root / "hard" + same_end, FileErrorKind::other},
        {"symbolic", same + root / "symbolic" + same_end, FileErrorKind::other},
        {"link-to-fifo", "write (" + root / "link-to-fifo" + "): Not a regular file", std::nullopt},
    };
    if (::geteuid() == 0) {  // only root makes device nodes
        fixtures::make_null_device(root / "device", 0600);
        cases.push_back({"device", "write (" + root / "device" + "): Not a regular file", std::nullopt});
    }
    const auto nodes = fixtures::nodes_in(root.path());
    const auto nodes_elsewhere = fixtures::nodes_in(elsewhere.path());
    const std::size_t descriptors = fixtures::open_descriptors();
    for (const Case& row : cases) {
        const fixtures::Raised error =
            raised_by([&] { support::copy_file(root / "source", root / row.name, earlier); });
        EXPECT_EQ(error.message, row.message) << row.name;
        EXPECT_EQ(error.kind, row.kind) << row.name;
    }
    EXPECT_EQ(fixtures::open_descriptors(), descriptors);
    EXPECT_EQ(fixtures::nodes_in(root.path()), nodes);
    EXPECT_EQ(fixtures::nodes_in(elsewhere.path()), nodes_elsewhere);
    EXPECT_EQ(fifo.unread(), "");
    EXPECT_TRUE(fixtures::read_file(root / "source") == content);
}

// Given that nothing stood at the destination, the copy still never reaches
// a file that has come to stand there since: the open that makes the file
// fails, and the status then taken refuses what stands there.
TEST(CopyFile, NothingThereByAnEarlierStatusStillNeverReachesTheSource) {
    TempDir root;
    const std::string content = fixtures::pattern_bytes(40000);
    fixtures::write_file(root / "source", content, 0640);
    ASSERT_EQ(::link((root / "source").c_str(), (root / "hard").c_str()), 0);
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "source", root / "hard", std::nullopt); });
    EXPECT_EQ(error.message, "Error copying file: '" + root / "source" + "' -> '" + root / "hard" +
                                 "': Source and destination are the same file");
    EXPECT_TRUE(fixtures::read_file(root / "source") == content);
}

// A writer who does not own an existing destination may not drop its set-id
// and sticky bits. Where its nine bits are the source's already the copy goes
// on, and the system drops set-user-ID as such a writer empties the file
// (set-group-ID without group execute too, on newer systems); where they
// differ, the failure stands, after the emptying.
TEST(CopyFile, SpecialBitsThatTheWriterMayNotDrop) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the files and to run as another user";
    TempDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0777), 0);
    const std::string source = root / "source", destination = root / "destination";
    const struct {
        mode_t source, existing;
        const char* failure;  // the system's text, or null for none
    } cases[] = {
        {0666, 04666, nullptr},
        {0666, 01666, nullptr},
        {0666, 02666, nullptr},
        {0666, 07666, nullptr},
        {0644, 04666, "Operation not permitted"},
    };
    for (const auto& row : cases) {
        fixtures::write_file(source, "new bytes", row.source);
        fixtures::write_file(destination, "old and longer bytes", row.existing);
        const std::string failure =
            fixtures::as_nobody([&] { return raised_by([&] { support::copy_file(source, destination); }).message; });
        const mode_t bits = fixtures::bits_of(destination);
        if (row.failure) {
            EXPECT_EQ(failure, "Error changing permissions: '" + destination + "': " + row.failure);
            EXPECT_EQ(fixtures::read_file(destination), "");
            EXPECT_EQ(bits & 0777, row.existing & 0777);
        } else {
            EXPECT_EQ(failure, "") << std::oct << row.existing;
            EXPECT_EQ(fixtures::read_file(destination), "new bytes") << std::oct << row.existing;
            EXPECT_EQ(bits & 0777, row.source) << std::oct << row.existing;
        }
        EXPECT_EQ(bits & S_ISUID, 0u) << std::oct << row.existing;
        EXPECT_EQ(bits & S_ISVTX, row.existing & S_ISVTX) << std::oct << row.existing;
    }
}

TEST(CopyFile, FullDiskIsAWriteError) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir root;
    fixtures::make_directory(root / "disk");
    const fixtures::SmallDisk disk(root / "disk", "1m");
    // The file has 2 MiB and the disk holds 1 MiB, so the copy opens both files without trouble
    // and runs out of room while writing.
    fixtures::write_file(root / "big", fixtures::pattern_bytes(2 * 1024 * 1024));
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "big", root / "disk/big"); });
    EXPECT_EQ(error.message, "write (" + root / "disk/big" + "): No space left on device");
}

// Every way out of a copy, the good one included, leaves no descriptor open.
TEST(CopyFile, ClosesBothFilesOnEveryWayOut) {
    TempDir root;
    fixtures::write_file(root / "file", fixtures::pattern_bytes(70000));
    fixtures::make_directory(root / "dir");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
    const struct {
        const char* source;
        const char* destination;
        // Just the start is compared, because the rest of a message contains the temporary
        // directory's path.
        const char* failure;  // the start of the message, or "" for none
    } cases[] = {
        {"missing", "copy", "Error opening file with mode 'r'"},
        {"dir", "copy", "read ("},
        {"fifo", "copy", "read ("},
        {"file", "file", "Error copying file"},
        {"file", "dir", "Error opening file with mode 'wb'"},
        {"file", "missing/copy", "Error opening file with mode 'wb'"},
        {"file", "copy", ""},
    };
    for (const auto& row : cases) {
        // Counted again for each row, so a descriptor left open is reported for the row that left
        // it and does not spoil the following ones.
        const std::size_t before = fixtures::open_descriptors();
        const fixtures::Raised error =
            raised_by([&] { support::copy_file(root / row.source, root / row.destination); });
        EXPECT_TRUE(error.message.starts_with(row.failure)) << error.message;
        EXPECT_EQ(fixtures::open_descriptors(), before) << row.source << " -> " << row.destination;
    }
    // A plain return and not a skip: the rows above have already run, and their results should
    // still count.
    if (::geteuid() != 0) return;  // a full disk needs a tmpfs, which needs root
    fixtures::make_directory(root / "disk");
    // 70000 bytes do not fit into 32 KiB, so this way out is taken in the middle of writing, with
    // both files open.
    const fixtures::SmallDisk disk(root / "disk", "32k");
    // Counted anew after mounting, so that anything the mounted disk keeps open is not blamed on
    // the copy.
    const std::size_t before = fixtures::open_descriptors();
    const fixtures::Raised error = raised_by([&] { support::copy_file(root / "file", root / "disk/file"); });
    EXPECT_EQ(error.message, "write (" + root / "disk/file" + "): No space left on device");
    EXPECT_EQ(fixtures::open_descriptors(), before);
}

// A directory given as the destination is extended by the last component of the source path, and
// the copy lands at dir/1234567890_a.
TEST(CopyEntry, DestinationDirectoryReceivesTheCopyInside) {
    TempDir root;
    fixtures::write_file(root / "1234567890_a", "inside");
    fixtures::make_directory(root / "dir");
    support::copy_entry(root / "1234567890_a", root / "dir");
    EXPECT_EQ(fixtures::read_file(root / "dir/1234567890_a"), "inside");
}

// Only a regular file that the path names itself is handed over, with its
// status as opened; a link is not followed, and nothing else (a FIFO without
// a writer included) holds the call or stays open.
TEST(WithRegularSource, HandsOverOnlyARegularFileThatThePathNamesItself) {
    TempDir root;
    fixtures::write_file(root / "file", "file");
    fixtures::make_link(root / "file", root / "link");
    fixtures::make_link(root / "missing", root / "dangling");
    fixtures::make_directory(root / "dir");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
    const fixtures::BoundSocket socket(root / "socket");
    const std::size_t descriptors = fixtures::open_descriptors();
    for (const std::string name : {"file", "link", "dangling", "dir", "fifo", "socket", "missing"}) {
        bool handed = false;
        const std::optional<struct stat> status =
            support::with_regular_source(root / name, [&](const support::SourceFile& source) {
                handed = true;
                EXPECT_EQ(source.file.path(), root / name);
                EXPECT_EQ(source.status.st_ino, fixtures::status_of(root / "file").st_ino);
                char byte = 0;
                EXPECT_EQ(::read(source.file.descriptor(), &byte, 1), 1);
            });
        EXPECT_EQ(handed, name == "file") << name;
        EXPECT_EQ(status.has_value(), name == "file") << name;
        if (status) {
            EXPECT_EQ(status->st_ino, fixtures::status_of(root / "file").st_ino);
        }
        EXPECT_EQ(fixtures::open_descriptors(), descriptors) << name;
    }
}

// The copy into a new file writes only a file that its own open makes: a
// file, a directory or a link at the destination (dangling, or to the
// source) is left as it is, and what a link names is neither reached nor
// made.
TEST(CopyToNewFile, WritesOnlyAFileThatItsOpenMakes) {
    TempDir root;
    const std::string content = fixtures::pattern_bytes(70000);
    fixtures::write_file(root / "source", content, 0751);
    fixtures::write_file(root / "existing", "keep me");
    fixtures::make_directory(root / "dir");
    fixtures::make_link(root / "source", root / "link-to-source");
    fixtures::make_link(root / "made-through-the-link", root / "dangling");
    const fixtures::Umask umask(077);
    const auto nodes = fixtures::nodes_in(root.path());
    std::vector<std::string> made;
    for (const std::string name : {"existing", "dir", "link-to-source", "dangling", "new"}) {
        support::with_regular_source(root / "source", [&](const support::SourceFile& source) {
            if (support::copy_to_new_file(source, root / name)) made.push_back(name);
        });
    }
    EXPECT_EQ(made, std::vector<std::string>{"new"});
    EXPECT_TRUE(fixtures::read_file(root / "new") == content);
    EXPECT_EQ(fixtures::bits_of(root / "new"), 0751u);
    std::map<std::string, std::pair<mode_t, dev_t>> after = fixtures::nodes_in(root.path());
    after.erase("new");
    EXPECT_EQ(after, nodes);
    EXPECT_EQ(fixtures::read_file(root / "existing"), "keep me");
    EXPECT_TRUE(fixtures::read_file(root / "source") == content);
}

}  // namespace
