#include "support/files/tree_copy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/files/file_status.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using fixtures::raised_by;
using fixtures::TempDir;

support::CopiedNode copy_tree(const std::string& source, const std::string& destination) {
    return support::copy_tree(source, destination, support::status_if_present(destination));
}

// Whether the node at the path (the link itself, for a link) is the one remembered, unchanged.
bool remembered_as(const std::string& path, const support::CopiedNode& node) {
    return support::version_of(fixtures::status_of(path)) == node.version;
}

// A copy into a directory inside its own source meets the directory it made.
TEST(CopyTree, DestinationInsideTheSourceEnds) {
    TempDir root;
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/inner");
    fixtures::write_file(root / "tree/file", "keep");
    const fixtures::Raised error = raised_by([&] { copy_tree(root / "tree", root / "tree/inner"); });
    EXPECT_EQ(error.message,
              "Error opening directory: '" + root / "tree/inner/tree" + "': Too many levels of symbolic links");
    EXPECT_EQ(fixtures::read_file(root / "tree/file"), "keep");
}

TEST(CopyTree, SourceThatIsTheDestinationEnds) {
    TempDir root;
    fixtures::make_directory(root / "tree");
    fixtures::make_directory(root / "tree/tree");
    const fixtures::Raised error = raised_by([&] { copy_tree(root / "tree/tree", root / "tree"); });
    EXPECT_EQ(error.message,
              "Error opening directory: '" + root / "tree/tree" + "': Too many levels of symbolic links");
}

// Each directory the copy makes ends with its source's bits whatever the
// umask, a linked directory with the bits of the one it names; a directory
// that was there keeps its own.
TEST(CopyTree, DirectoriesItMakesTakeTheirSourcesBits) {
    for (const mode_t mask : {022, 077}) {
        TempDir source, target, outside;
        fixtures::make_directory(outside / "linked", 0750);
        fixtures::write_file(outside / "linked/file", "linked");
        fixtures::make_directory(source / "tree", 0700);
        fixtures::make_directory(source / "tree/a", 0750);
        fixtures::make_directory(source / "tree/a/b", 0775);
        fixtures::make_directory(source / "tree/a/b/c", 0555);
        fixtures::write_file(source / "tree/a/b/c/file", "deep", 0640);
        fixtures::make_link(outside / "linked", source / "tree/link");
        fixtures::make_directory(source / "tree/kept", 0777);
        fixtures::make_directory(target / "tree", 0711);
        fixtures::make_directory(target / "tree/kept", 0701);
        const fixtures::Umask umask(mask);
        copy_tree(source / "tree", target.path());
        const struct {
            const char* level;
            mode_t bits;
        } levels[] = {{"tree", 0711},      {"tree/a", 0750},    {"tree/a/b", 0775},       {"tree/a/b/c", 0555},
                      {"tree/link", 0750}, {"tree/kept", 0701}, {"tree/a/b/c/file", 0640}};
        for (const auto& row : levels)
            EXPECT_EQ(fixtures::bits_of(target / row.level), row.bits) << row.level << ", umask " << std::oct << mask;
        EXPECT_EQ(fixtures::read_file(target / "tree/a/b/c/file"), "deep");
        EXPECT_EQ(fixtures::read_file(target / "tree/link/file"), "linked");
    }
}

// A directory without write bits is filled all the same: it is made the
// owner's alone and takes its bits once its entries are in.
TEST(CopyTree, DirectoryWithoutWriteBitsIsFilledByItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    TempDir source, target;
    fixtures::make_directory(source / "tree", 0555);
    fixtures::write_file(source / "tree/file", "inside");
    ASSERT_EQ(::chmod(target.path().c_str(), 0777), 0);
    const std::string report = fixtures::as_nobody([&] {
        const fixtures::Umask umask(022);
        return raised_by([&] { copy_tree(source / "tree", target / "tree"); }).message;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(fixtures::bits_of(target / "tree"), 0555u);
    EXPECT_EQ(fixtures::read_file(target / "tree/file"), "inside");
}

// The record names every node the copy took, with the identity the copy
// saw: a file's own, a link's own (not what it names), and a linked
// directory as a link, without the entries behind it.
TEST(CopyTree, RemembersEachNodeAsItSawIt) {
    TempDir source, target, outside;
    fixtures::make_directory(outside / "dir");
    fixtures::write_file(outside / "dir/inner", "inner");
    fixtures::write_file(outside / "file", "outside");
    fixtures::make_directory(source / "tree");
    fixtures::write_file(source / "tree/file", "file");
    fixtures::make_directory(source / "tree/sub");
    fixtures::write_file(source / "tree/sub/deep", "deep");
    fixtures::make_link(outside / "file", source / "tree/link-to-file");
    fixtures::make_link(outside / "dir", source / "tree/link-to-dir");

    const support::CopiedNode copied = copy_tree(source / "tree", target / "tree");

    EXPECT_EQ(copied.name, source / "tree");
    EXPECT_TRUE(remembered_as(source / "tree", copied));
    EXPECT_TRUE(copied.listed);
    std::vector<std::string> names;
    for (const support::CopiedNode& child : copied.children) {
        names.push_back(child.name);
        EXPECT_TRUE(remembered_as(source / "tree/" + child.name, child)) << child.name;
        EXPECT_EQ(child.listed, child.name == "sub") << child.name;
        EXPECT_EQ(child.children.size(), child.name == "sub" ? 1u : 0u) << child.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file", "link-to-dir", "link-to-file", "sub"}));
    EXPECT_EQ(fixtures::read_file(target / "tree/link-to-dir/inner"), "inner");
}

TEST(CopyTree, FileIsRememberedAsTheCopyReadIt) {
    TempDir source, target;
    fixtures::write_file(source / "file", "file");
    const support::CopiedNode copied = copy_tree(source / "file", target.path());
    EXPECT_EQ(copied.name, source / "file");
    EXPECT_TRUE(remembered_as(source / "file", copied));
    EXPECT_FALSE(copied.listed);
    EXPECT_EQ(fixtures::read_file(target / "file"), "file");
}

// A regular file's copy asks for the destination's status only where the
// open that makes a new file finds something there, and then with the
// source's status as opened; it goes by copy_tree's rule (into a directory
// there) and is remembered as it was read.
TEST(CopyRegularFile, AsksForTheDestinationOnlyWhereSomethingStandsThere) {
    const struct {
        const char* name;
        const char* standing;  // what stands at the destination: none, a file or a directory
        const char* copy;      // where the copy lands, below the target
    } cases[] = {
        {"nothing", "", "destination"},
        {"a file", "file", "destination"},
        {"a directory", "dir", "destination/source"},
    };
    for (const auto& row : cases) {
        TempDir source, target;
        const std::string content = fixtures::pattern_bytes(40000);
        fixtures::write_file(source / "source", content, 0640);
        const std::string destination = target / "destination";
        if (std::string(row.standing) == "file") fixtures::write_file(destination, "an older copy");
        if (std::string(row.standing) == "dir") fixtures::make_directory(destination);
        std::vector<ino_t> asked;
        const std::optional<support::CopiedNode> copied =
            support::copy_regular_file(source / "source", destination, [&](const struct stat& source_status) {
                asked.push_back(source_status.st_ino);
                return support::status_if_present(destination);
            });
        ASSERT_TRUE(copied.has_value()) << row.name;
        EXPECT_EQ(asked, *row.standing ? std::vector<ino_t>{fixtures::status_of(source / "source").st_ino}
                                       : std::vector<ino_t>{})
            << row.name;
        EXPECT_TRUE(fixtures::read_file(target / row.copy) == content) << row.name;
        EXPECT_EQ(fixtures::bits_of(target / row.copy), 0640u) << row.name;
        EXPECT_EQ(copied->name, source / "source") << row.name;
        EXPECT_TRUE(remembered_as(source / "source", *copied)) << row.name;
        EXPECT_FALSE(copied->listed) << row.name;
    }
}

// Any other source is left to copy_tree: nothing is asked, read or made.
TEST(CopyRegularFile, LeavesEveryOtherSourceUntouched) {
    TempDir source, target;
    fixtures::write_file(source / "file", "file");
    fixtures::make_link(source / "file", source / "link");
    fixtures::make_directory(source / "dir");
    fixtures::write_file(source / "dir/inner", "inner");
    ASSERT_EQ(::mkfifo((source / "fifo").c_str(), 0644), 0);
    for (const std::string name : {"link", "dir", "fifo", "missing"}) {
        bool asked = false;
        const std::optional<support::CopiedNode> copied =
            support::copy_regular_file(source / name, target / name, [&](const struct stat&) {
                asked = true;
                return std::optional<struct stat>();
            });
        EXPECT_FALSE(copied.has_value()) << name;
        EXPECT_FALSE(asked) << name;
    }
    EXPECT_EQ(fixtures::list_directory(target.path()), std::vector<std::string>{});
}

}  // namespace
