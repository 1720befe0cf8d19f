/*
 * Runs the program under varied settings of TZ, ZONEINFO and /etc/localtime and compares what it
 * prints with an expected summary. A run is started through run_in or a filled RunOptions,
 * with_time_masked then swaps the moving time of day for fixed text, and summary_output builds
 * what the masked output must equal. Runs that have to stop early are compared with the
 * description line alone, an error report and status 1. The tests keep three cases apart: a zone
 * name that is not found gives UTC, damaged data found by name ends the run, and damaged data in
 * /etc/localtime gives UTC. Tests that mount over /etc or a file in it skip without root.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_sources.h"

namespace {

namespace data = fixtures::zone_data;
using fixtures::with_bind_mount;

const std::string& description = fixtures::description_line;
// The leading line break, after the one that ends the last setting, makes the blank line before
// "Done.". Both counts are 0 because these runs work in a directory without entries.
const std::string closing = "\nDone. 0 processed, 0 skipped.\n";
const std::string bold_start = "\x1b[1m", bold_end = "\x1b[0m";
// As long as the time it replaces, 19 characters, and free of digits, so a masked time cannot be
// taken for a real one.
const std::string time_stand_in = "YYYY-MM-DD hh:mm:ss";

std::string bold(const std::string& text, bool colour) { return colour ? bold_start + text + bold_end : text; }

// Whether the text has the shape: 'd' stands for a digit, 's' for a sign,
// every other character for itself.
bool has_shape(std::string_view text, std::string_view shape) {
    // Equal lengths are checked first, so that text[i] below stays in bounds; a time cut off at
    // the end of the output fails here.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        // Because 's' and 'd' are placeholders, a shape cannot ask for these two letters
        // themselves. "sdd:dd" takes "+05:30" and refuses "05:30" by its length. Only the form
        // counts: "99:99" would fit "dd:dd".
        const bool fits = shape[i] == 's'   ? (c == '+' || c == '-')
                          : shape[i] == 'd' ? (c >= '0' && c <= '9')
                                            : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

// The clock moves: the output with the digits of the summary's time replaced
// by a stand-in, once their shape is checked (unchanged when it is wrong).
std::string with_time_masked(std::string out) {
    // The time stands on the first line that starts with "-- ", directly after the description
    // line.
    std::size_t at = out.find("\n-- ");
    // A run that ended before its summary comes back as it is, so a failed comparison shows the
    // real output.
    if (at == std::string::npos) return out;
    at += 4;
    // On a terminal the bold sequence comes before the first digit and has to be stepped over; it
    // stays in the output, where summary_output expects it too.
    if (out.compare(at, bold_start.size(), bold_start) == 0) at += bold_start.size();
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // substr stops at the end of the text, so output that breaks off within the time is too short
    // for the shape and is returned unmasked.
    if (!has_shape(std::string_view(out).substr(at, shape.size()), shape)) return out;
    return out.replace(at, shape.size(), time_stand_in);
}

// The whole output of a run without arguments in `directory`.
std::string summary_output(const std::string& directory, const std::string& zone, bool colour = false) {
    // With no arguments, source and destination are both the working directory and the run is a
    // dry one. Time and zone form one bold value, so the escape sequences enclose the pair and not
    // each part.
    return description + "-- " + bold(time_stand_in + " " + zone, colour) + "\n-- source: " + bold(directory, colour) +
           "\n-- destination: " + bold(directory, colour) + "\n-- mode: " + bold("month", colour) +
           "\n-- operation: " + bold("copy", colour) + "\n-- dry run: " + bold("true", colour) +
           "\n-- verbose: " + bold("false", colour) + "\n" + closing;
}

// What follows the time on the first line of the summary.
std::string zone_shown(const std::string& out) {
    const std::size_t at = out.find(time_stand_in);
    if (at == std::string::npos) return "";
    const std::size_t begin = at + time_stand_in.size() + 1;
    return out.substr(begin, out.find('\n', begin) - begin);
}

// UTC is the one name accepted; other zones show as an offset, with seconds where the offset has
// them, as in "+00:19:32".
bool looks_like_zone(const std::string& zone) {
    return zone == "UTC" || has_shape(zone, "sdd:dd") || has_shape(zone, "sdd:dd:dd");
}

using Environment = std::map<std::string, std::optional<std::string>>;

// A variable mapped to nullopt is meant to be unset in the run, which differs from one set to "":
// without TZ the system's zone file decides, with an empty TZ the time is in UTC.
fixtures::RunResult run_in(const fixtures::TempDir& directory, const Environment& environment,
                           const std::vector<std::string>& wrapper = {}) {
    fixtures::RunOptions options;
    options.working_directory = directory.path();
    options.environment = environment;
    options.wrapper = wrapper;
    return fixtures::run_calvane(options);
}

// An empty `zone` takes whatever zone the time shows, as long as it has the shape of one.
void expect_time_zone(const Environment& environment, std::string zone) {
    const fixtures::TempDir directory;
    const fixtures::RunResult result = run_in(directory, environment);
    const std::string out = with_time_masked(result.out);
    if (zone.empty()) {
        // The zone read from the output becomes the expected one, so the comparison below still
        // covers the rest of the summary. If the time was not masked, zone_shown returns "" and
        // the shape check fails.
        zone = zone_shown(out);
        EXPECT_TRUE(looks_like_zone(zone)) << zone;
    }
    EXPECT_EQ(out, summary_output(directory.path(), zone));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(SummaryTime, TzChoosesTheZone) {
    // Has to outlive the loop, as the rows hold paths built from it that the runs open.
    const fixtures::ZoneSources zones;
    struct Row {
        std::optional<std::string> tz;
        std::optional<std::string> zoneinfo;
        std::string zone;
    };
    // TZ rules count hours west of Greenwich as positive, so the sign turns round in the output:
    // "EST5" shows as "-05:00" and "<+0530>-5:30" as "+05:30". A rule shows its offset even when
    // that is zero, hence "+00:00" for "UTC0" but "UTC" for the name "UTC".
    const Row rows[] = {
        {std::nullopt, std::nullopt, ""},  // this machine's /etc/localtime
        {"", std::nullopt, "UTC"},
        {"UTC", std::nullopt, "UTC"},
        {"Etc/UTC", std::nullopt, "UTC"},
        {":X", std::nullopt, "UTC"},
        {":Asia/Tokyo", std::nullopt, "UTC"},
        {"EST5", std::nullopt, "-05:00"},
        {"<+0530>-5:30", std::nullopt, "+05:30"},
        {"UTC0", std::nullopt, "+00:00"},
        {"LMT-0:19:32", std::nullopt, "+00:19:32"},
        {"Asia/Tokyo", std::nullopt, "+09:00"},
        {"Asia/Kolkata", std::nullopt, "+05:30"},
        {"No/Such/Zone", std::nullopt, "UTC"},
        {"EST5EDT4", std::nullopt, "UTC"},        // daylight saving without rules: a name, and none such
        {"/etc/localtime", std::nullopt, "UTC"},  // joined below the zone directories
        {"Test/Zone", zones / "", "-03:30"},
        {"Asia/Tokyo", zones / "", "+01:00"},    // ZONEINFO before the zone directories
        {"Asia/Kolkata", zones / "", "+05:30"},  // not there: the zone directories
        {"Test/Zone", zones / "zones.zip", "+02:00"},
        {"Asia/Tokyo", zones / "zones.zip", "+09:00"},  // not in the archive
        {"Asia/Tokyo", zones / "missing.zip", "+09:00"},
        {"Asia/Tokyo", "", "+09:00"},  // relative to the working directory, and not there
    };
    for (const Row& row : rows) {
        // The expectations sit in a helper shared by all rows; the trace tells which row failed.
        SCOPED_TRACE("TZ=" + row.tz.value_or("(unset)") + " ZONEINFO=" + row.zoneinfo.value_or("(unset)"));
        expect_time_zone({{"TZ", row.tz}, {"ZONEINFO", row.zoneinfo}}, row.zone);
    }
}

// "-03:30" is what Test/Zone gives in the table above when ZONEINFO names the source directory.
// Seeing it here proves that the file was reached through the relative path, because a zone that
// is not found would show as UTC.
TEST(SummaryTime, EmptyZoneinfoReadsRelativeToTheWorkingDirectory) {
    const fixtures::ZoneSources zones;
    const fixtures::TempDir directory;
    const fixtures::RunResult result =
        run_in(directory, {{"TZ", zones.relative_path() + "/Test/Zone"}, {"ZONEINFO", ""}});
    EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), "-03:30")) << result.out << result.err;
}

struct Failure {
    std::string tz;
    std::string zoneinfo;
    std::string report;
};

// A name that leads nowhere falls back to UTC, but one that leads to unusable data must not: a
// directory, a file that ends too early and an archive that is refused each stop the run with
// their own report.
TEST(SummaryTime, InvalidZoneFoundByNameEndsTheRunBeforeTheSummary) {
    const fixtures::ZoneSources zones;
    const Failure rows[] = {
        {"Sub", zones / "",
         "Unhandled exception: Malformed time zone information (InvalidZoneData)\n"
         "Caused by: read (" +
             (zones / "Sub") + "): Is a directory (IOError)\n"},
        {"Broken", zones / "",
         "Unhandled exception: Malformed time zone information (InvalidZoneData)\n"
         "Caused by: End of file reached (IOError)\n"},
        {"Test/Zone", zones / "commented.zip",
         "Unhandled exception: Corrupt ZIP file " + (zones / "commented.zip") + " (InvalidZoneData)\n"},
    };
    for (const Failure& row : rows) {
        const fixtures::TempDir directory;
        const fixtures::RunResult result = run_in(directory, {{"TZ", row.tz}, {"ZONEINFO", row.zoneinfo}});
        // Equality with the description line also rules out a summary or a closing line.
        EXPECT_EQ(result.out, description) << row.tz;
        EXPECT_EQ(result.err, row.report) << row.tz;
        EXPECT_EQ(result.status, 1) << row.tz;
    }
}

// Zone data that is neither a file nor a directory is never opened: a FIFO,
// a pipe or a terminal would keep the run waiting before the summary.
TEST(SummaryTime, ZoneNamingNoFileEndsTheRunWithoutWaiting) {
    const fixtures::TempDir zones;
    // Nothing opens the FIFOs for writing, so opening one for reading in the usual way would
    // block. An assertion, because without them the rows would test a missing zone instead.
    ASSERT_EQ(::mkfifo((zones / "Fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((zones / "fifo.zip").c_str(), 0644), 0);
    // A pipe that the run inherits with its write end: a read would wait for good.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The descriptor's number serves as the zone name: below /proc/self/fd it leads the run to the
    // read end it inherited, provided the number is the same there.
    const std::string pipe_name = std::to_string(pipe_ends[0]);
    const struct {
        std::string tz, zoneinfo, path;
    } rows[] = {
        {"Fifo", zones.path(), zones / "Fifo"},
        {"Test/Zone", zones / "fifo.zip", zones / "fifo.zip"},
        {"Fifo", "", "Fifo"},  // relative to the working directory
        {pipe_name, "/proc/self/fd", "/proc/self/fd/" + pipe_name},
        {"tty", "/dev", "/dev/tty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("TZ=" + row.tz + " ZONEINFO=" + row.zoneinfo);
        fixtures::RunOptions options;
        // The FIFO's own directory, so that the row with an empty ZONEINFO finds "Fifo" by its
        // bare name.
        options.working_directory = zones.path();
        options.environment = {{"TZ", row.tz}, {"ZONEINFO", row.zoneinfo}};
        // Turns a run that waits into a failed expectation instead of a test that hangs.
        options.timeout_seconds = 10;
        const fixtures::RunResult result = fixtures::run_calvane(options);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.out, description);
        EXPECT_EQ(result.err,
                  "Unhandled exception: Malformed time zone information (InvalidZoneData)\n"
                  "Caused by: read (" +
                      row.path + "): Not a regular file (IOError)\n");
        EXPECT_EQ(result.status, 1);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

TEST(SummaryTime, SystemZoneFileWhenTzIsUnset) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root for a mount namespace";
    struct stat status;
    // A bind mount needs an existing target to cover.
    if (::stat("/etc/localtime", &status) != 0) GTEST_SKIP() << "no /etc/localtime to mount over";
    const fixtures::TempDir zones;
    // Its zone is named UTC, yet the expected text is "+00:00". That tells a file that was read
    // from the fallback, which shows "UTC"; the half of the same file in the "cut" row gives the
    // latter.
    const std::string utc_file = data::fixed_zone(0, "UTC", "UTC0");
    const struct {
        std::string name, bytes, zone;
    } rows[] = {
        {"utc", utc_file, "+00:00"},
        {"kolkata", fixtures::read_file("/usr/share/zoneinfo/Asia/Kolkata"), "+05:30"},
        {"random", "\x8f\x01zq\xff\x10 random bytes", "UTC"},
        {"cut", utc_file.substr(0, utc_file.size() / 2), "UTC"},
        {"empty", "", "UTC"},
    };
    for (const auto& row : rows) {
        fixtures::write_file(zones / row.name, row.bytes);
        const fixtures::TempDir directory;
        const fixtures::RunResult result =
            run_in(directory, {{"TZ", std::nullopt}}, with_bind_mount(zones / row.name, "/etc/localtime"));
        EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), row.zone))
            << row.name << ": " << result.out << result.err;
        EXPECT_EQ(result.status, 0) << row.name;
    }
    // With "TZ" set, the damaged file is never read.
    const fixtures::TempDir directory;
    // The loop above has left the "random" file in place, and it is mounted again here.
    const fixtures::RunResult result =
        run_in(directory, {{"TZ", "UTC"}}, with_bind_mount(zones / "random", "/etc/localtime"));
    EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), "UTC")) << result.out;
}

// A status query of /etc/localtime that fails otherwise than "not there"
// ends the run: here a loop of links, in an /etc of the run's own.
TEST(SummaryTime, SystemZoneFileThatCannotBeQueriedEndsTheRun) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root for a mount namespace";
    const fixtures::TempDir etc;
    // The link's target is relative and names the link itself, so resolving it never ends and the
    // query fails with ELOOP rather than "not there".
    ASSERT_EQ(::symlink("localtime", (etc / "localtime").c_str()), 0);
    const fixtures::TempDir directory;
    const fixtures::RunResult result = run_in(directory, {{"TZ", std::nullopt}}, with_bind_mount(etc.path(), "/etc"));
    EXPECT_EQ(result.out, description);
    // Only the first line of the report is compared. Without a line break, npos + 1 wraps to 0 and
    // the empty text fails the comparison.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
              "Unhandled exception: Unable to get file info: '/etc/localtime': Too many levels of symbolic links "
              "(FileError)\n");
    EXPECT_EQ(result.status, 1);
}

// A well-formed zone file of some 40 MiB: millions of transitions, far
// more than zone data is read of.
void write_huge_zone_file(const std::string& path) {
    data::Tzif zone;
    // Each type is an offset in seconds, the daylight saving flag and a position in the
    // abbreviations: -18000 is five hours west with "EST" at 0, -14400 four hours west with "EDT"
    // at 4, after the three letters and their zero byte.
    zone.types = {{-18000, false, 0}, {-14400, true, 4}};
    // The length is given because the text holds zero bytes; without it the string would end after
    // "EST".
    zone.abbreviations = std::string("EST\0EDT\0", 8);
    zone.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    for (std::int64_t i = 0; i < 3000000; ++i) {
        // The times rise strictly, as the format demands, in steps of ten minutes from -900000000
        // to 899999400. A 64-bit time and its one-byte index take 9 bytes, so these alone make
        // 27000000 bytes, some 25 times the limit of 1048576.
        zone.times.push_back(-900000000 + i * 600);
        zone.indexes.push_back(static_cast<std::uint8_t>(i % 2));
    }
    fixtures::write_file(path, data::tzif(zone));
}

// The run held to a few MiB: an address-space limit, or, under the address
// sanitizer, whose shadow memory rules that out, a limit on each allocation.
void hold_memory_small(fixtures::RunOptions& options) {
#if defined(__SANITIZE_ADDRESS__)
    // Adds to the map, so call this after options.environment has been assigned; a later
    // assignment would drop the limit.
    options.environment["ASAN_OPTIONS"] = fixtures::asan_options_with("max_allocation_size_mb=4");
#else
    // Appended last, so that prlimit starts the program itself, inside a bind mount if the wrapper
    // already sets one up. 64 << 20 is 67108864 bytes, room for the program but little to spare
    // for a file of some 40 MiB read whole.
    options.wrapper.insert(options.wrapper.end(), {"prlimit", "--as=" + std::to_string(64 << 20)});
#endif
}

const std::string too_large_report =
    "Unhandled exception: Malformed time zone information (InvalidZoneData)\n"
    "Caused by: Zone data too large: more than 1048576 bytes (IOError)\n";

TEST(SummaryTime, HugeZoneFileFoundByNameEndsTheRunWithinFewMegabytes) {
    const fixtures::TempDir zones;
    write_huge_zone_file(zones / "Huge");
    const fixtures::TempDir directory;
    fixtures::RunOptions options;
    options.working_directory = directory.path();
    options.environment = {{"TZ", "Huge"}, {"ZONEINFO", zones.path()}};
    hold_memory_small(options);
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(result.out, description);
    EXPECT_EQ(result.err, too_large_report);
    EXPECT_EQ(result.status, 1);
}

// The same file that ends the run when found by name only costs the local zone here: status 0,
// nothing on standard error and the time in UTC.
TEST(SummaryTime, HugeSystemZoneFileGivesUtcWithinFewMegabytes) {
    if (!fixtures::running_as_root()) GTEST_SKIP() << "needs root for a mount namespace";
    const fixtures::TempDir zones;
    write_huge_zone_file(zones / "localtime");
    const fixtures::TempDir directory;
    fixtures::RunOptions options;
    options.working_directory = directory.path();
    options.environment = {{"TZ", std::nullopt}};
    options.wrapper = with_bind_mount(zones / "localtime", "/etc/localtime");
    // Comes after both assignments above, which would otherwise overwrite the limit it adds.
    hold_memory_small(options);
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), "UTC")) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The expected text is written out here instead of coming from summary_output, so a mistake in
// that helper cannot pass unnoticed on both sides.
TEST(Summary, ExactBytesWithColourOff) {
    const fixtures::TempDir directory;
    const fixtures::RunResult result = run_in(directory, {{"TZ", "UTC"}});
    EXPECT_EQ(with_time_masked(result.out), description + "-- YYYY-MM-DD hh:mm:ss UTC\n-- source: " + directory.path() +
                                                "\n-- destination: " + directory.path() +
                                                "\n-- mode: month\n-- operation: copy\n-- dry run: true\n"
                                                "-- verbose: false\n" +
                                                closing);
}

TEST(Summary, EveryValueBoldOnATerminal) {
    const fixtures::TempDir directory;
    fixtures::RunOptions options;
    options.working_directory = directory.path();
    options.environment = {{"TZ", "EST5"}};
    options.standard_output = fixtures::Sink::terminal;
    options.standard_error = fixtures::Sink::terminal;
    const fixtures::RunResult result = fixtures::run_calvane(options);
    EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), "-05:00", true)) << result.out;
    EXPECT_EQ(result.status, 0);
}

TEST(Summary, PlainOnATerminalWhenTheEnvironmentSaysSo) {
    // The element type of the list is deduced from the first pair alone, which is why that one
    // spells it out. Standard output is a terminal in both rounds, so the missing bold is due to
    // the variable.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"NO_COLOR", "1"}, {"TERM", "dumb"}}) {
        const fixtures::TempDir directory;
        fixtures::RunOptions options;
        options.working_directory = directory.path();
        options.environment = {{"TZ", "UTC"}, {name, value}};
        options.standard_output = fixtures::Sink::terminal;
        options.standard_error = fixtures::Sink::terminal;
        const fixtures::RunResult result = fixtures::run_calvane(options);
        EXPECT_EQ(with_time_masked(result.out), summary_output(directory.path(), "UTC")) << name;
    }
}

}  // namespace
