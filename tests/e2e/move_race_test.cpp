// Moves across file systems while another process changes the source, made
// to happen every time by the preload library CALL_HOOK: the removal after
// the copy takes only what was copied.
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/call_hook.h"

namespace {

using fixtures::shell_quoted;
using fixtures::TempDir;
using Names = std::vector<std::string>;

// The names of a directory in the order the file system lists them, which
// is the order the copy, and so the removal, takes them in.
Names listing_order(const std::string& directory) {
    Names names;
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Moves the entries of `source` into `target`; `command` runs once, just
// before the first `call` ("unlink" or "rmdir") of `path`.
fixtures::RunResult move_with_hook(const TempDir& source, const TempDir& target, const std::string& call,
                                   const std::string& path, const std::string& command) {
    fixtures::RunOptions options;
    options.arguments = {"--yes", "--rename", source.path(), target.path()};
    options.working_directory = source.path();
    options.environment = fixtures::call_hook_environment(CALL_HOOK, {call, path, command});
    return fixtures::run_calvane(options);
}

// A file replaced by a rename (as editors and download tools save) after the
// copy read it: the new version stays, and the copy has the first one whole.
TEST(MoveRace, FileReplacedAfterItsCopyIsKept) {
    TempDir source, target("/dev/shm"), elsewhere;
    const std::string tree = source / "1234567890_tree";
    fixtures::make_directory(tree);
    const std::string first_version = fixtures::pattern_bytes(100000);
    fixtures::write_file(tree + "/one", "one");
    fixtures::write_file(tree + "/two", first_version);
    fixtures::write_file(elsewhere / "new", "second version");
    const Names order = listing_order(tree);
    ASSERT_EQ(order.size(), 2u);
    const std::string removed_first = tree + "/" + order[0];
    const std::string replaced = tree + "/" + order[1];
    const std::string replaced_content = fixtures::read_file(replaced);

    const fixtures::RunResult result =
        move_with_hook(source, target, "unlink", removed_first,
                       "mv " + shell_quoted(elsewhere / "new") + " " + shell_quoted(replaced));

    EXPECT_TRUE(
        fixtures::has_failure_line(result, tree, "Error deleting file: '" + replaced + "': Changed during the move"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(replaced), "second version");
    EXPECT_FALSE(fixtures::entry_exists(removed_first));
    const std::string moved = target / "2009/2/1234567890_tree";
    EXPECT_EQ(fixtures::read_file(moved + "/" + order[1]), replaced_content);
    EXPECT_EQ(fixtures::read_file(moved + "/two"), first_version);
    EXPECT_EQ(fixtures::read_file(moved + "/one"), "one");
}

// A file added to a directory after the copy listed it keeps the directory,
// and the file with it.
TEST(MoveRace, DirectoryThatGainedAnEntryIsKept) {
    TempDir source, target("/dev/shm");
    const std::string tree = source / "1234567890_tree";
    fixtures::make_levels(source.path(), "1234567890_tree/sub/empty");
    const std::string content = fixtures::pattern_bytes(70000);
    fixtures::write_file(tree + "/sub/file", content);

    const fixtures::RunResult result = move_with_hook(source, target, "rmdir", tree + "/sub/empty",
                                                      "echo added > " + shell_quoted(tree + "/sub/added"));

    EXPECT_TRUE(
        fixtures::has_failure_line(result, tree, "Error deleting file: '" + tree + "/sub': Changed during the move"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::list_directory(tree + "/sub"), Names{"added"});
    EXPECT_EQ(fixtures::read_file(tree + "/sub/added"), "added\n");
    const std::string moved = target / "2009/2/1234567890_tree";
    EXPECT_EQ(fixtures::list_directory(moved + "/sub"), (Names{"empty", "file"}));
    EXPECT_EQ(fixtures::read_file(moved + "/sub/file"), content);
}

// A directory of the copy whose bits cannot be set fails the copy, so the
// source stays whole.
TEST(MoveRace, DirectoryWhoseBitsCannotBeSetFailsTheMove) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir source, target("/dev/shm"), aside("/dev/shm"), locked;
    const fixtures::SmallDisk read_only(locked.path(), "1m", fixtures::Mount::read_only);
    const std::string tree = source / "1234567890_tree";
    fixtures::make_directory(tree, 0750);
    fixtures::write_file(tree + "/file", "file");
    const std::string copy = target / "2009/2/1234567890_tree";

    // Just before its bits are set, the copy's directory gives way to a link
    // to a directory whose bits no one can change.
    const fixtures::RunResult result =
        move_with_hook(source, target, "chmod", copy,
                       "mv " + shell_quoted(copy) + " " + shell_quoted(aside / "copy") + " && ln -s " +
                           shell_quoted(locked.path()) + " " + shell_quoted(copy));

    EXPECT_TRUE(
        fixtures::has_failure_line(result, tree, "Error changing permissions: '" + copy + "': Read-only file system"))
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::list_directory(tree), Names{"file"});
    EXPECT_EQ(fixtures::read_file(tree + "/file"), "file");
    EXPECT_EQ(fixtures::bits_of(aside / "copy"), 0700u);  // still the owner's alone
    EXPECT_EQ(fixtures::read_file(aside / "copy/file"), "file");
}

}  // namespace
