// A write to disk killed at any moment loses no byte: every file of the set
// stays whole at its source or at its destination, and a second run finishes
// the job. The source lies on another file system than the target, so that a
// move copies and then removes. CALVANE_INTERRUPTIONS sets the number of kills
// per operation (a manual run: 200).
#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/child_process.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/manual_scale.h"
#include "tests/fixtures/month_path.h"

namespace {

using Clock = std::chrono::steady_clock;
using fixtures::holds;
using fixtures::paths_below;

// The set, by path below the source directory; a trailing "/" makes a
// directory. Sizes run from empty over the chunk edges to over a megabyte.
struct Piece {
    const char* path;
    std::size_t size;
};

const Piece pieces[] = {
    {"1234567890_empty", 0},
    {"1234567891_one", 1},
    {"1262304000_chunk", 32768},
    {"1262304001_chunk_and_one", 32769},
    {"1300000000000_milliseconds.bin", 300000},
    {"1400000000_big.raw", 1048576 + 4097},
    {"1500000000_bigger.raw", 1572864 + 3},
    {"0000000000_epoch", 4096},
    {"9999999999_far", 70000},
    {"253402300799_last_second", 1000},
    {"1600000000_album/", 0},
    {"1600000000_album/a.jpg", 0},
    {"1600000000_album/b.jpg", 50000},
    {"1600000000_album/c.jpg", 1100000},
    {"1600000000_album/inner/", 0},
    {"1600000000_album/inner/d.txt", 33000},
    {"1600000000_album/inner/e", 0},
    {"1600000000_album/inner/deeper/", 0},
    {"1600000000_album/inner/deeper/f", 200000},
    {"1700000000123_trip/", 0},
    {"1700000000123_trip/x", 65536},
    {"1700000000123_trip/y", 10},
    {"1650000000_nothing_inside/", 0},
    {"notes.txt", 500},
    {"misc/", 0},
    {"misc/m.txt", 100},
};

const std::vector<std::string> skipped_tree = {"misc", "misc/m.txt", "notes.txt"};

bool is_directory_piece(const std::string& path) { return path.back() == '/'; }

std::string without_slash(const std::string& path) {
    return is_directory_piece(path) ? path.substr(0, path.size() - 1) : path;
}

std::string entry_of(const std::string& path) { return path.substr(0, path.find('/')); }

// The month directory of an entry name with a timestamp; none without one.
std::optional<std::string> date_of(const std::string& entry) {
    const std::size_t digits = entry.find_first_not_of("0123456789");
    if (digits < 10 || digits > 13 || entry[digits] != '_') return std::nullopt;
    return fixtures::month_path(fixtures::timestamp_seconds(entry.substr(0, digits)));
}

struct OriginalFile {
    std::string path;  // below the source directory
    std::string entry;
    std::optional<std::string> date;
    std::string content;
};

// Every file with bytes of its own: its path, then the pattern.
const std::vector<OriginalFile>& original_files() {
    static const std::vector<OriginalFile> files = [] {
        std::vector<OriginalFile> result;
        for (const Piece& piece : pieces) {
            if (is_directory_piece(piece.path)) continue;
            const std::string path = piece.path;
            result.push_back({path, entry_of(path), date_of(entry_of(path)), fixtures::own_bytes(path, piece.size)});
        }
        return result;
    }();
    return files;
}

std::vector<std::string> original_tree() {
    std::vector<std::string> paths;
    for (const Piece& piece : pieces) paths.push_back(without_slash(piece.path));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> dated_entries(bool directories) {
    std::vector<std::string> entries;
    for (const Piece& piece : pieces) {
        const std::string path = piece.path;
        const bool is_entry = path.find('/') == std::string::npos || path.find('/') == path.size() - 1;
        if (is_entry && date_of(entry_of(path)) && is_directory_piece(path) == directories)
            entries.push_back(entry_of(path));
    }
    return entries;
}

enum class Operation { copy, move };

// A fresh source on disk with the whole set, and an empty target in memory.
struct Scratch {
    fixtures::TempDir source{"/tmp"};
    fixtures::TempDir target{"/dev/shm"};

    Scratch() {
        for (const Piece& piece : pieces)
            if (is_directory_piece(piece.path)) fixtures::make_directory(source / without_slash(piece.path));
        for (const OriginalFile& file : original_files()) fixtures::write_file(source / file.path, file.content);
    }

    std::string destination(const OriginalFile& file) const { return target / (*file.date + "/" + file.path); }
    // Where a second move puts what is left of a directory entry whose
    // destination the first one had begun: inside that destination.
    std::string destination_inside_destination(const OriginalFile& file) const {
        return target / (*file.date + "/" + file.entry + "/" + file.path);
    }

    std::vector<std::string> arguments(Operation operation) const {
        std::vector<std::string> words{"--yes", "-v"};
        if (operation == Operation::move) words.push_back("--rename");
        words.push_back(source.path());
        words.push_back(target.path());
        return words;
    }
};

// How an uninterrupted run goes: how long from its first output to its end,
// and where in its output each entry line ends (its write starts there).
struct Profile {
    Clock::duration walk{};
    std::vector<std::size_t> entry_line_ends;
};

Profile profile_of(Operation operation) {
    Scratch scratch;
    fixtures::ChildProcess child(scratch.arguments(operation), scratch.source.path());
    Profile profile;
    EXPECT_TRUE(child.wait_for_output(1));
    const Clock::time_point first_output = Clock::now();
    EXPECT_EQ(child.finish(), operation == Operation::copy ? 1 : 0) << child.output();
    profile.walk = Clock::now() - first_output;
    const std::string& out = child.output();
    for (std::size_t at = out.find(" -> "); at != std::string::npos; at = out.find(" -> ", at + 1))
        profile.entry_line_ends.push_back(out.find('\n', at) + 1);
    EXPECT_EQ(profile.entry_line_ends.size(), dated_entries(false).size() + dated_entries(true).size());
    return profile;
}

int dated_files() {
    return static_cast<int>(std::count_if(original_files().begin(), original_files().end(),
                                          [](const OriginalFile& file) { return file.date.has_value(); }));
}

// How many files of the set a kill found whole at their destination.
int files_written(const Scratch& scratch) {
    int written = 0;
    for (const OriginalFile& file : original_files())
        if (file.date && holds(scratch.destination(file), file.content)) ++written;
    return written;
}

void expect_source_unchanged(const Scratch& scratch) {
    EXPECT_EQ(paths_below(scratch.source.path()), original_tree());
    for (const OriginalFile& file : original_files())
        EXPECT_TRUE(holds(scratch.source / file.path, file.content)) << "changed at the source: " << file.path;
}

// Right after a kill: each file whole where it was, or gone from there and
// whole at its destination. A destination may be partial while its source is whole.
void expect_nothing_lost(const Scratch& scratch) {
    for (const OriginalFile& file : original_files()) {
        const std::string source = scratch.source / file.path;
        if (fixtures::entry_exists(source))
            EXPECT_TRUE(holds(source, file.content)) << "changed at the source: " << file.path;
        else
            EXPECT_TRUE(file.date && holds(scratch.destination(file), file.content)) << "lost: " << file.path;
    }
}

// Returns whether the second run put a directory entry inside the partial or
// complete copy that the first one had left at its destination.
bool expect_move_finished(const Scratch& scratch) {
    int left = 0;
    for (const std::string& entry : dated_entries(false)) left += fixtures::entry_exists(scratch.source / entry);
    for (const std::string& entry : dated_entries(true)) left += fixtures::entry_exists(scratch.source / entry);
    const fixtures::RunResult second = fixtures::run_calvane(scratch.arguments(Operation::move), scratch.source.path());
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out.find("Failed to process"), std::string::npos) << second.out;
    EXPECT_TRUE(second.out.ends_with(fixtures::closing_line(left, 2))) << second.out;

    EXPECT_EQ(paths_below(scratch.source.path()), skipped_tree);
    for (const OriginalFile& file : original_files()) {
        if (!file.date) {
            EXPECT_TRUE(holds(scratch.source / file.path, file.content)) << "skipped entry changed: " << file.path;
            continue;
        }
        const bool inside_an_entry = file.path != file.entry;
        EXPECT_TRUE(holds(scratch.destination(file), file.content) ||
                    (inside_an_entry && holds(scratch.destination_inside_destination(file), file.content)))
            << "not at its destination: " << file.path;
    }
    bool nested = false;
    for (const std::string& entry : dated_entries(true)) {
        const std::string destination = scratch.target / (*date_of(entry) + "/" + entry);
        EXPECT_TRUE(S_ISDIR(fixtures::status_of(destination).st_mode)) << entry;
        nested = nested || fixtures::entry_exists(destination + "/" + entry);
    }
    return nested;
}

// A directory entry is not copied: it gets its failure line and leaves nothing behind.
void expect_copy_finished(const Scratch& scratch) {
    const fixtures::RunResult second = fixtures::run_calvane(scratch.arguments(Operation::copy), scratch.source.path());
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_EQ(second.err, "");
    const std::vector<std::string> directories = dated_entries(true);
    for (const std::string& entry : directories) {
        const std::string source = scratch.source / entry;
        EXPECT_TRUE(fixtures::has_failure_line(second, source, "read (" + source + "): Is a directory")) << second.out;
        EXPECT_FALSE(fixtures::entry_exists(scratch.target / (*date_of(entry) + "/" + entry))) << entry;
    }
    const int dated = static_cast<int>(dated_entries(false).size() + directories.size());
    EXPECT_TRUE(second.out.ends_with(fixtures::closing_line(dated, 2))) << second.out;

    expect_source_unchanged(scratch);
    for (const OriginalFile& file : original_files()) {
        if (!file.date || file.path != file.entry) continue;
        EXPECT_TRUE(holds(scratch.destination(file), file.content)) << "not at its destination: " << file.path;
    }
}

// Kills a run again and again at moments spread over it, alternately by the
// clock (a fraction of the profiled run after its first output) and by its
// output (right after the line of an entry whose write is starting), and
// checks the files after each kill and after a second, whole run.
void interrupt(Operation operation) {
    const int kills = fixtures::count_from_environment("CALVANE_INTERRUPTIONS", 24);
    const Profile profile = profile_of(operation);
    ASSERT_FALSE(profile.entry_line_ends.empty());
    int landed = 0, attempts = 0, nested = 0;
    // Where the kills landed: before any file was whole at its destination,
    // in the middle of the writes, after all of them.
    int before = 0, midway = 0, after = 0;
    double stretch = 1.0;  // shrinks when a run ends before its kill
    while (landed < kills && attempts < 3 * kills && !testing::Test::HasFailure()) {
        ++attempts;
        const double fraction = (landed + 0.5) / kills;
        const bool by_clock = landed % 2 == 0;
        SCOPED_TRACE(std::string(by_clock ? "by the clock" : "by the output") + " at " +
                     std::to_string(stretch * fraction) + " of the run");
        Scratch scratch;
        bool killed = false;
        {
            fixtures::ChildProcess child(scratch.arguments(operation), scratch.source.path());
            if (by_clock) {
                child.wait_for_output(1);
                const auto delay = std::chrono::duration_cast<Clock::duration>(profile.walk * (stretch * fraction));
                std::this_thread::sleep_until(Clock::now() + delay);
            } else {
                const auto line = static_cast<std::size_t>(stretch * fraction * profile.entry_line_ends.size());
                child.wait_for_output(profile.entry_line_ends[line]);
            }
            killed = child.kill_and_reap();
        }
        if (!killed) {
            stretch *= 0.8;
            continue;
        }
        ++landed;
        const int written = files_written(scratch);
        before += written == 0;
        midway += written > 0 && written < dated_files();
        after += written == dated_files();
        if (operation == Operation::copy) {
            expect_source_unchanged(scratch);
            expect_copy_finished(scratch);
        } else {
            expect_nothing_lost(scratch);
            nested += expect_move_finished(scratch);
        }
    }
    if (testing::Test::HasFailure()) return;
    EXPECT_EQ(landed, kills) << "in " << attempts << " attempts";
    // Where the kills land depends on the machine's load, so the spread is
    // reported, not checked.
    std::cout << landed << " kills in " << attempts << " attempts: " << before << " before the first file was whole, "
              << midway << " in the middle of the writes, " << after << " after the last; " << nested
              << " with a directory entry copied again inside its first copy\n";
}

TEST(Interruption, MoveAcrossFileSystemsKilledAtAnyMomentLosesNothing) { interrupt(Operation::move); }

TEST(Interruption, CopyKilledAtAnyMomentLeavesTheSourceAlone) { interrupt(Operation::copy); }

}  // namespace
