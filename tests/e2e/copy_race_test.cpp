// A link to the source that another process puts at the destination just
// before the copy opens it for writing, made to happen every time by the
// preload library: before the create of a destination that is not there
// yet, and, where an older copy stands, between its status query and its
// open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/call_hook.h"

namespace {

using fixtures::shell_quoted;
using fixtures::TempDir;

enum class Link { hard, symbolic };

// The hook's command: a link to `source` at `destination`, replacing whatever stands there.
std::string link_command(Link link, const std::string& source, const std::string& destination) {
    return std::string(link == Link::hard ? "ln -f " : "ln -sf ") + shell_quoted(source) + " " +
           shell_quoted(destination);
}

const std::string raced_name = "1234567890_raced";
const std::string other_name = "1300000000_other";
const std::string raced_bytes = fixtures::pattern_bytes(50000);

void write_entries(const TempDir& source) {
    fixtures::write_file(source / raced_name, raced_bytes);
    fixtures::write_file(source / other_name, "other");
}

// When the link appears: before the first open for writing, the create of a
// destination that is not there; or, over an older copy, before the second,
// the open that follows the status query.
enum class Moment { before_the_create, after_the_status };

std::string moment_name(Moment moment) {
    return moment == Moment::before_the_create ? "before the create" : "after the status";
}

struct Race {
    std::vector<std::string> options;  // after "--yes"
    std::string source, target;        // the directories named on the command line
    std::string link_command;
    Moment moment = Moment::before_the_create;
    std::vector<std::string> wrapper;
};

fixtures::RunResult run_race(const Race& race) {
    fixtures::RunOptions run;
    run.arguments = {"--yes"};
    run.arguments.insert(run.arguments.end(), race.options.begin(), race.options.end());
    run.arguments.insert(run.arguments.end(), {race.source, race.target});
    run.working_directory = race.source;
    run.wrapper = race.wrapper;
    const int count = race.moment == Moment::before_the_create ? 1 : 2;
    run.environment = fixtures::call_hook_environment(
        CALL_HOOK, {"open-write", race.target + "/2009/2/" + raced_name, race.link_command, count});
    return fixtures::run_calvane(run);
}

// The raced entry fails with its line and keeps every byte; the walk goes on
// with the other entry, which lands in `landed` (the target as this process sees it).
// The refusal is the copy's ("Error copying file") where the open reached the
// source, the move's ("Error renaming file") where its status query found it.
void expect_refused_and_kept(const fixtures::RunResult& result, const Race& race, const std::string& landed,
                             const std::string& operation = "Error copying file") {
    const std::string source = race.source + "/" + raced_name;
    EXPECT_TRUE(fixtures::has_failure_line(result, source,
                                           operation + ": '" + source + "' -> '" + race.target + "/2009/2/" +
                                               raced_name + "': Source and destination are the same file"))
        << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with(fixtures::closing_line(2, 0))) << result.out;
    EXPECT_EQ(result.status, 1);
    const std::string kept = fixtures::read_file(source);
    EXPECT_TRUE(kept == raced_bytes) << "the source holds " << kept.size() << " bytes, not those it had";
    EXPECT_EQ(fixtures::read_file(landed + "/2011/3/" + other_name), "other");
}

TEST(CopyRace, LinkToTheSourceSwappedInBeforeTheOpenIsRefused) {
    for (const Link link : {Link::hard, Link::symbolic}) {
        for (const Moment moment : {Moment::before_the_create, Moment::after_the_status}) {
            TempDir source, target;
            write_entries(source);
            fixtures::make_levels(target.path(), "2009/2");
            const std::string destination = target / ("2009/2/" + raced_name);
            if (moment == Moment::after_the_status) fixtures::write_file(destination, "an older copy");
            const Race race{
                {}, source.path(), target.path(), link_command(link, source / raced_name, destination), moment, {}};
            const fixtures::RunResult result = run_race(race);
            SCOPED_TRACE(std::string(link == Link::hard ? "hard" : "symbolic") + ", " + moment_name(moment));
            expect_refused_and_kept(result, race, target.path());
            EXPECT_EQ(fixtures::read_file(source / other_name), "other");
        }
    }
}

// The failed copy that stands in for the rename leaves the source in place.
// A move opens the destination first to make it: a link there before that
// meets its status query, one over an older copy after it meets the open.
TEST(CopyRace, MoveAcrossFileSystemsKeepsTheSourceWhenALinkToItIsSwappedIn) {
    for (const auto& [from, to] : {std::pair{"/tmp", "/dev/shm"}, std::pair{"/dev/shm", "/tmp"}}) {
        for (const Moment moment : {Moment::before_the_create, Moment::after_the_status}) {
            TempDir source(from), target(to);
            write_entries(source);
            const std::string destination = target / ("2009/2/" + raced_name);
            if (moment == Moment::after_the_status) {
                fixtures::make_levels(target.path(), "2009/2");
                fixtures::write_file(destination, "an older copy");
            }
            const std::string link = link_command(Link::symbolic, source / raced_name, destination);
            const Race race{{"--rename"}, source.path(), target.path(), link, moment, {}};
            const fixtures::RunResult result = run_race(race);
            SCOPED_TRACE(std::string(from) + " to " + to + ", " + moment_name(moment));
            expect_refused_and_kept(result, race, target.path());
            EXPECT_FALSE(fixtures::entry_exists(source / other_name));
        }
    }
}

// A hard link cannot cross file systems, but a rename between two mounts of
// one file system is refused as one between two file systems: the target is
// a bind mount, and the hook links through the mounted directory's own path.
// A hard link is the source's own entry, which the move's status query tells.
TEST(CopyRace, MoveAcrossMountsKeepsTheSourceWhenAHardLinkToItIsSwappedIn) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root for a mount namespace";
    const struct {
        Moment moment;
        const char* operation;
    } cases[] = {{Moment::before_the_create, "Error renaming file"}, {Moment::after_the_status, "Error copying file"}};
    for (const auto& row : cases) {
        TempDir source, mounted, mount_point;
        write_entries(source);
        fixtures::make_levels(mounted.path(), "2009/2");
        const std::string destination = mounted / ("2009/2/" + raced_name);
        if (row.moment == Moment::after_the_status) fixtures::write_file(destination, "an older copy");
        const std::string link = link_command(Link::hard, source / raced_name, destination);
        const auto bind_mount = fixtures::with_bind_mount(mounted.path(), mount_point.path());
        const Race race{{"--rename"}, source.path(), mount_point.path(), link, row.moment, bind_mount};
        const fixtures::RunResult result = run_race(race);
        SCOPED_TRACE(row.operation);
        expect_refused_and_kept(result, race, mounted.path(), row.operation);
        EXPECT_FALSE(fixtures::entry_exists(source / other_name));
    }
}

}  // namespace
