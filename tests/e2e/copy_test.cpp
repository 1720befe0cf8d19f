// How the walk reports each family of the copy's rules, through the binary:
// a copy made, a level in the way, a source or a destination refused, the
// bits of a file of another owner, a failed write. The rules themselves, case
// by case, are those of tests/support/files/file_copy_test.cpp.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/special_files.h"

namespace {

using fixtures::closing_line;
using fixtures::make_link;
using fixtures::pattern_bytes;
using fixtures::TempDir;
using Names = std::vector<std::string>;

// Builds the command line around the options: {"-d"} becomes --yes -d SOURCE TARGET. The two
// directories have to come last, and the run starts inside the source directory. Tests that could
// hang on a FIFO pass a shorter limit than the default 60 seconds.
fixtures::RunResult copy(const std::vector<std::string>& options, const TempDir& source, const TempDir& target,
                         int timeout_seconds = 60) {
    fixtures::RunOptions run;
    run.arguments = options;
    run.arguments.insert(run.arguments.begin(), "--yes");
    run.arguments.push_back(source.path());
    run.arguments.push_back(target.path());
    run.working_directory = source.path();
    run.timeout_seconds = timeout_seconds;
    return fixtures::run_calvane(run);
}

// The target starts empty, so the run has to make all three levels itself. 1234567890 is 13
// February 2009, 23:31:30 UTC, hence 2009/2/13, with no leading zero in the month.
TEST(Copy, DayModeCreatesEveryLevel) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "content", 0640);
    const fixtures::RunResult result = copy({"-d"}, source, target);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.ends_with(closing_line(1, 0))) << result.out;
    EXPECT_EQ(fixtures::read_file(target / "2009/2/13/1234567890_a"), "content");
    // The source was written with 0640 rather than a common default such as 0644, so a match shows
    // that the bits came from the source and not from the umask.
    EXPECT_EQ(fixtures::permission_bits(target / "2009/2/13/1234567890_a"), 0640u);
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), "content");
}

// The month directory has bits of its own, 0700, and a file of its own, so a run that made it
// anew, reset its bits or emptied it would show.
TEST(Copy, ExistingGroupingDirectoryIsUsedAsItIs) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "new");
    fixtures::make_directory(target / "2009");
    fixtures::make_directory(target / "2009/2", 0700);
    fixtures::write_file(target / "2009/2/earlier", "earlier");
    const fixtures::RunResult result = copy({}, source, target);
    EXPECT_EQ(result.status, 0);
    // Whole vectors are compared, so order counts and an extra name left beside the copy fails the
    // test too.
    EXPECT_EQ(fixtures::list_directory(target / "2009/2"), (Names{"1234567890_a", "earlier"}));
    EXPECT_EQ(fixtures::permission_bits(target / "2009/2"), 0700u);
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_a"), "new");
}

// The year level is a link to an empty directory, so the month level has to be made through it.
// The result is read by the linked directory's own path, which would find nothing if the link had
// been replaced by a real directory.
TEST(Copy, LevelThatLinksToADirectoryIsFollowed) {
    TempDir source, target, elsewhere;
    fixtures::write_file(source / "1234567890_a", "linked");
    make_link(elsewhere.path(), target / "2009");
    const fixtures::RunResult result = copy({}, source, target);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fixtures::read_file(elsewhere / "2/1234567890_a"), "linked");
}

// The two entries belong to different years, 2009 and 2011, so the file named 2009 blocks the
// first and leaves the path of the second free.
TEST(Copy, FileInTheWayOfTheYearFailsThatEntryOnly) {
    TempDir source, target;
    fixtures::write_file(source / "1234567890_a", "blocked");
    fixtures::write_file(source / "1300000000_b", "goes through");
    fixtures::write_file(target / "2009", "in the way");
    const fixtures::RunResult result = copy({}, source, target);
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_a",
                                           "Unable to create directory: '" + target / "2009" + "': File exists"))
        << result.out;
    // A failed entry still counts as processed: two entries, one failure, closing line (2, 0). The
    // failure shows in its own line and in exit status 1.
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(target / "2009"), "in the way");
    EXPECT_EQ(fixtures::read_file(target / "2011/3/1300000000_b"), "goes through");
}

// A user who may write a file of another owner may not drop its set-id and
// sticky bits: where its nine bits are the source's, the copy goes on, and
// the system drops set-user-ID as the file is written.
TEST(Copy, SpecialBitsOfAFileOfAnotherOwnerDoNotStopTheCopy) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root to own the files and to run as another user";
    TempDir source, target;
    // The run below is made as another user than the one who creates these directories, so others
    // need access to them and to the levels made next.
    for (const TempDir* directory : {&source, &target}) ASSERT_EQ(::chmod(directory->path().c_str(), 0777), 0);
    fixtures::make_directory(target / "2009", 0777);
    fixtures::make_directory(target / "2009/2", 0777);
    const struct {
        std::string name;
        // Both files have the source's nine bits, 0666. Writing drops set-user-ID but leaves the
        // sticky bit, so 04666 becomes 0666 and 01666 stays.
        mode_t existing, after;
    } cases[] = {{"1234567890_sticky", 01666, 01666}, {"1234567891_setuid", 04666, 0666}};
    for (const auto& row : cases) {
        fixtures::write_file(source / row.name, "new bytes of " + row.name, 0666);
        fixtures::write_file(target / ("2009/2/" + row.name), "old and longer bytes", row.existing);
    }
    // Put together by hand because copy() has no parameter for the user.
    fixtures::RunOptions options;
    options.arguments = {"--yes", source.path(), target.path()};
    options.working_directory = source.path();
    options.user = fixtures::nobody;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    for (const auto& row : cases) {
        const std::string copy = target / ("2009/2/" + row.name);
        EXPECT_EQ(fixtures::read_file(copy), "new bytes of " + row.name);
        EXPECT_EQ(fixtures::bits_of(copy), row.after) << row.name;
    }
}

// A grouping directory that is the source directory itself, a hard link, and
// a destination that is a link to the source.
TEST(Copy, NeverEmptiesAFileByCopyingItOntoItself) {
    TempDir source, target;
    const std::string content = pattern_bytes(50000);
    fixtures::write_file(source / "1234567890_a", content);
    fixtures::write_file(source / "1300000000_b", "hard");
    fixtures::write_file(source / "1300000001_c", "linked");
    fixtures::make_directory(target / "2009");
    // With the month level linked to the source directory, target/2009/2/1234567890_a resolves to
    // the source file itself, though neither the file nor its name is a link.
    make_link(source.path(), target / "2009/2");
    fixtures::make_levels(target.path(), "2011/3");
    // A hard link needs both directories on one file system; elsewhere the call fails and the
    // assertion ends the test before the run.
    ASSERT_EQ(::link((source / "1300000000_b").c_str(), (target / "2011/3/1300000000_b").c_str()), 0);
    make_link(source / "1300000001_c", target / "2011/3/1300000001_c");
    const fixtures::RunResult result = copy({}, source, target);
    // Begins with the quote that closes the destination path in each expected message.
    const std::string same = "': Source and destination are the same file";
    EXPECT_TRUE(fixtures::has_failure_line(
        result, source / "1300000001_c",
        "Error copying file: '" + source / "1300000001_c" + "' -> '" + target / "2011/3/1300000001_c" + same))
        << result.out;
    EXPECT_EQ(fixtures::read_file(source / "1300000001_c"), "linked");
    EXPECT_TRUE(fixtures::has_failure_line(
        result, source / "1234567890_a",
        "Error copying file: '" + source / "1234567890_a" + "' -> '" + target / "2009/2/1234567890_a" + same))
        << result.out;
    EXPECT_TRUE(fixtures::has_failure_line(
        result, source / "1300000000_b",
        "Error copying file: '" + source / "1300000000_b" + "' -> '" + target / "2011/3/1300000000_b" + same))
        << result.out;
    // Had the destination been opened with truncation before the two files were found to be the
    // same, this would read back empty.
    EXPECT_EQ(fixtures::read_file(source / "1234567890_a"), content);
    EXPECT_EQ(fixtures::read_file(source / "1300000000_b"), "hard");
}

// Opening a FIFO for reading waits until a writer comes, and none does here. The limit of 20
// seconds turns such a wait into a timed_out result. Both names share a timestamp, so both entries
// are bound for 2009/2.
TEST(Copy, FifoAndDirectorySourcesFailWithoutBlockingOrTouchingTheDestination) {
    TempDir source, target;
    ASSERT_EQ(::mkfifo((source / "1234567890_fifo").c_str(), 0644), 0);
    fixtures::make_directory(source / "1234567890_dir");
    fixtures::make_levels(target.path(), "2009/2");
    // The content and the 0600 bits differ from anything the FIFO, made with 0644, could supply,
    // so a destination touched before the source was refused would show.
    fixtures::write_file(target / "2009/2/1234567890_fifo", "keep me", 0600);
    const fixtures::RunResult result = copy({}, source, target, 20);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_fifo",
                                           "read (" + source / "1234567890_fifo" + "): Not a regular file"))
        << result.out;
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_dir",
                                           "read (" + source / "1234567890_dir" + "): Is a directory"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    // The directory entry must leave nothing here, not even an empty file under its name.
    EXPECT_EQ(fixtures::list_directory(target / "2009/2"), Names{"1234567890_fifo"});
    EXPECT_EQ(fixtures::read_file(target / "2009/2/1234567890_fifo"), "keep me");
    EXPECT_EQ(fixtures::permission_bits(target / "2009/2/1234567890_fifo"), 0600u);
}

// A device node, a link to one elsewhere and a FIFO that has a reader, where
// three entries are to be stored: each fails with its line, no node changes
// its bits or receives a byte, and every source stays whole.
void expect_only_regular_files_receive(const std::vector<std::string>& options, const std::string& target_base) {
    TempDir source, target(target_base), elsewhere;
    const Names names = {"1234567890_device", "1234567891_link", "1234567892_fifo"};
    for (const std::string& name : names) fixtures::write_file(source / name, "bytes of " + name, 0644);
    const std::string grouping = target / "2009/2";
    fixtures::make_levels(target.path(), "2009/2");
    // A null device accepts every write and discards it, so a copy into it would look like a
    // success, and a move would then remove the only real bytes.
    fixtures::make_null_device(grouping + "/1234567890_device", 0600);
    fixtures::make_null_device(elsewhere / "device", 0600);
    make_link(elsewhere / "device", grouping + "/1234567891_link");
    // With a reader present, opening the FIFO for writing neither blocks nor fails, so the refusal
    // has to come from the kind of file and not from the open.
    fixtures::FifoReader fifo(grouping + "/1234567892_fifo", 0600);
    // Both snapshots are taken once every node is in place and before the run. The second covers
    // the device behind the link, which a change made through the link would reach. The sources
    // have 0644 and the nodes 0600, so copied bits would show.
    const auto nodes = fixtures::nodes_in(grouping);
    const auto nodes_elsewhere = fixtures::nodes_in(elsewhere.path());

    const fixtures::RunResult result = copy(options, source, target, 20);
    ASSERT_FALSE(result.timed_out);
    // For the link, the message names the path in the grouping directory, not the device it points
    // to.
    for (const std::string& name : names)
        EXPECT_TRUE(fixtures::has_failure_line(result, source / name,
                                               "write (" + grouping + "/" + name + "): Not a regular file"))
            << result.out;
    EXPECT_TRUE(result.out.ends_with(closing_line(3, 0))) << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::nodes_in(grouping), nodes);
    EXPECT_EQ(fixtures::nodes_in(elsewhere.path()), nodes_elsewhere);
    EXPECT_EQ(fifo.unread(), "");
    for (const std::string& name : names) EXPECT_EQ(fixtures::read_file(source / name), "bytes of " + name);
}

TEST(Copy, DestinationThatIsNoRegularFileIsRefused) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "making device nodes needs root";
    expect_only_regular_files_receive({}, "/tmp");
}

// The copy that stands in for the rename fails, so the source is not removed.
TEST(Copy, MoveAcrossFileSystemsOntoNoRegularFileKeepsTheSource) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "making device nodes needs root";
    // rename(2) would replace a node at the destination without opening it, so the target has to
    // be on another file system for the write to be tried at all.
    expect_only_regular_files_receive({"--rename"}, "/dev/shm");
}

TEST(Copy, FullDiskFailsTheEntryAndTheWalkGoesOn) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir source, target;
    // Mounted over the target before the run. Locals are destroyed in reverse order, so the disk
    // goes before the directory it is mounted on.
    const fixtures::SmallDisk disk(target.path(), "1m");
    // 2 * 1024 * 1024 is 2097152 bytes, twice the size of the disk, so the write must run out of
    // space partway.
    fixtures::write_file(source / "1234567890_big", pattern_bytes(2 * 1024 * 1024));
    fixtures::write_file(source / "1300000000_small", "small");
    const fixtures::RunResult result = copy({}, source, target);
    EXPECT_TRUE(fixtures::has_failure_line(result, source / "1234567890_big",
                                           "write (" + target / "2009/2/1234567890_big" + "): No space left on device"))
        << result.out;
    // A count of two shows that the walk went on past the entry that failed.
    EXPECT_TRUE(result.out.ends_with(closing_line(2, 0))) << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fixtures::read_file(source / "1234567890_big"), pattern_bytes(2 * 1024 * 1024));
}

}  // namespace
