// Writes the seed corpus of the fuzz targets into the directory given, one
// sub-directory per target: zone files of each version built byte by byte
// and a few of the system's, zone archives, rule texts, paths with every
// case of escaping, and names at every edge of the timestamp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_values.h"

namespace {

namespace data = fixtures::zone_data;
using fixtures::zone_values::unix_time;

// Set once by main before any seed is written, and read by write(). While it is empty, corpus /
// target would be a path relative to the current directory.
std::filesystem::path corpus;

// Stores one seed as corpus/target/name and ends the program with status 1 on failure, so callers
// check nothing. An existing file of that name is replaced, which means two cases sharing a name
// within one target would leave only the later one.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::filesystem::path directory = corpus / target;
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flush() pushes out what is
    // still buffered, so this single test covers all three steps.
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
        std::exit(1);
    }
}

// Returns the whole file as bytes. A file that cannot be opened yields no characters, so the empty
// check catches a missing file as well as an empty one, and the tool needs the system's zone files
// to finish.
std::string system_zone(const std::string& name) {
    std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read the zone file %s\n", name.c_str());
        std::exit(1);
    }
    return bytes;
}

// Eight bytes, big-endian: an instant for a target to ask about.
std::string instant(std::int64_t value) {
    std::string out;
    // The cast keeps the two's complement bits, so instants before 1970 work too: -1 becomes eight
    // bytes of 0xFF.
    data::put_big_endian(out, static_cast<std::uint64_t>(value), 8);
    return out;
}

// The base zone that most cases copy and then alter in one respect. Its transitions in 2020 are
// 07:00 UTC on 8 March (02:00 at -18000) to type 1 and 06:00 UTC on 1 November (02:00 at -14400)
// back to type 0, which agrees with the footer's rule.
data::Tzif eastern(char version) {
    data::Tzif zone;
    zone.version = version;
    zone.times = {unix_time(2020, 3, 8, 7), unix_time(2020, 11, 1, 6)};
    zone.indexes = {1, 0};
    // Each type holds the offset in seconds, the daylight flag and the position of its
    // abbreviation in the table below: 4 is where "EDT" starts, after "EST" and its NUL. Changing
    // the names means changing these positions.
    zone.types = {{-18000, false, 0}, {-14400, true, 4}};
    // The explicit length keeps the embedded NULs; built from the literal alone, the string would
    // end after "EST".
    zone.abbreviations = std::string("EST\0EDT\0", 8);
    zone.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    return zone;
}

void zone_files() {
    // Three instants, 24 bytes, put after the zone data of some seeds: one past the last
    // transition, where the footer decides, one at the end of year 9999, and one before the first
    // transition.
    const std::string steer =
        instant(unix_time(2021, 7, 1)) + instant(unix_time(9999, 12, 31, 23, 59, 59)) + instant(unix_time(1900, 1, 1));
    // Version 1 is marked by a NUL byte in the format, not by the digit '1'.
    data::Tzif v1 = eastern('\0');
    write("zone_file", "v1", data::tzif(v1) + steer);

    write("zone_file", "v2-footer-rule", data::tzif(eastern('2')) + steer);

    data::Tzif v3 = eastern('3');
    // Hours of 167 and -3 lie outside the 0 to 24 of POSIX rules; version 3 of the format widened
    // the range to -167 to 167.
    v3.tail = data::footer("EST5EDT,M3.2.0/167,M11.1.0/-3");
    write("zone_file", "v3-extended-hours", data::tzif(v3));

    data::Tzif v4 = eastern('4');
    v4.leap_seconds = 2;
    v4.indicators = 2;
    v4.types = {{-17762, false, 0}, {-14400, true, 4}};
    v4.abbreviations = std::string("LMT\0EDT\0", 8);
    // Daylight time starts on day 0 at 00:00 and ends on 31 December at 25:00. That end is read on
    // the daylight clock, so it is 24:00 standard time, the very moment the next year's daylight
    // time starts, and no standard time is left between.
    v4.tail = data::footer("EST5EDT,0/0,J365/25");
    write("zone_file", "v4-all-year-daylight", data::tzif(v4));

    data::Tzif empty_footer = eastern('2');
    empty_footer.tail = "\n\n";
    write("zone_file", "v2-empty-footer", data::tzif(empty_footer) + steer);

    data::Tzif open_footer = eastern('2');
    open_footer.tail = "\nEST5";
    write("zone_file", "v2-footer-without-line-feed", data::tzif(open_footer));

    // The first transition goes to daylight time, a standard type before it.
    data::Tzif daylight_first;
    daylight_first.times = {-1000, 0, 1000};
    daylight_first.indexes = {2, 0, 1};
    daylight_first.types = {{3600, false, 0}, {0, false, 4}, {7200, true, 8}};
    daylight_first.abbreviations = std::string("AAA\0BBB\0CCC\0", 12);
    daylight_first.tail = data::footer("AAA-1CCC,M3.5.0,M10.5.0/3");
    write("zone_file", "v2-daylight-first", data::tzif(daylight_first));

    // Covers both breaks of strict order: a step back from 3000 to 1000, and 2000 twice.
    data::Tzif unsorted = eastern('2');
    unsorted.times = {3000, 1000, 2000, 2000};
    unsorted.indexes = {0, 1, 0, 1};
    write("zone_file", "v2-unsorted", data::tzif(unsorted));

    // The ends of the 64-bit range, where adding a negative offset to INT64_MIN would overflow,
    // and the two instants on either side of zero.
    data::Tzif extremes = eastern('2');
    extremes.times = {INT64_MIN, -1, 0, INT64_MAX};
    extremes.indexes = {1, 0, 1, 0};
    write("zone_file", "v2-extreme-instants", data::tzif(extremes));

    data::Tzif no_nul = eastern('2');
    // Seven bytes, so the table ends right after "EDT" and a search for its NUL has to stop at the
    // table's size.
    no_nul.abbreviations = std::string("EST\0EDT", 7);
    write("zone_file", "v2-abbreviation-without-nul", data::tzif(no_nul));

    data::Tzif southern = eastern('3');
    southern.types = {{36000, false, 0}, {39600, true, 5}};
    southern.abbreviations = std::string("AEST\0AEDT\0", 10);
    southern.tail = data::footer("AEST-10AEDT,M10.1.0,M4.1.0/3");
    write("zone_file", "v3-southern", data::tzif(southern));

    data::Tzif bad_index = eastern('2');
    // Two types exist, so 1 is the last valid index and 2 is the first one past the end.
    bad_index.indexes = {1, 2};
    write("zone_file", "v2-type-index-out-of-range", data::tzif(bad_index));

    write("zone_file", "v2-footer-only", data::fixed_zone(12600, "+0330", "<+0330>-3:30"));

    for (const char* zone : {"Etc/UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Europe/Dublin"}) {
        std::string name = zone;
        for (char& c : name)
            if (c == '/') c = '-';
        write("zone_file", "system-" + name, system_zone(zone));
    }
}

void zone_archives() {
    const std::string zone = data::tzif(eastern('2'));
    // Seeds for this target are the wanted member's name, a line feed, then the archive. Here the
    // wanted member comes second, so a reader has to pass over another one first.
    write("zone_archive", "stored-member",
          "Test/Zone\n" + data::zip({{"Etc/Other", "not zone data"}, {"Test/Zone", zone}}));
    write("zone_archive", "system-member",
          "Europe/Berlin\n" +
              data::zip({{"Etc/UTC", system_zone("Etc/UTC")}, {"Europe/Berlin", system_zone("Europe/Berlin")}}));
    write("zone_archive", "missing-member", "Test/Zone\n" + data::zip({{"Other", zone}}));
    write("zone_archive", "empty-archive", "Test/Zone\n" + data::zip({}));
    write("zone_archive", "comment", "Test/Zone\n" + data::zip({{"Test/Zone", zone}}, "a comment"));
    write("zone_archive", "compressed", "Test/Zone\n" + data::zip({{"Test/Zone", zone, 8, 8}}));
    write("zone_archive", "local-compression", "Test/Zone\n" + data::zip({{"Test/Zone", zone, 0, 8}}));
    // The differing name has the same length as the real one, so comparing lengths alone would not
    // tell them apart.
    write("zone_archive", "local-name", "Test/Zone\n" + data::zip({{"Test/Zone", zone, 0, 0, "Test/Zona"}}));
    // substr() applies to the archive only, not to the name in front. A ZIP end record takes at
    // least 22 bytes, so 21 is one too few for any archive.
    write("zone_archive", "short", "Test/Zone\n" + data::zip({{"Test/Zone", zone}}).substr(0, 21));
    write("zone_archive", "member-not-zone-data", "Test/Zone\n" + data::zip({{"Test/Zone", "TZif"}}));
}

void zone_rules() {
    struct Rule {
        const char* name;
        char flags;  // 1: rule times with the extended hours; 2: a list of types to begin with
        const char* text;
    };
    // Offsets follow POSIX, positive to the west, so "IST-5:30" is ahead of UTC. Some cases work
    // as pairs: "extended-hours" and "extended-not-allowed" share a text and differ only in the
    // flag, while "nearly-all-year" ends an hour sooner than "all-year-daylight" and so leaves one
    // hour of standard time.
    const Rule rules[] = {
        {"standard-only", 0, "EST5"},
        {"signed-offset", 0, "EST+5"},
        {"minutes", 0, "IST-5:30"},
        {"quoted-name", 0, "<+0330>-3:30"},
        {"quoted-name-too-short", 0, "<+3>-3"},
        {"leading-zeros", 0, "ABC000000000000005"},
        {"hours-25", 0, "ABC25"},
        {"longest-offset", 0, "ABC-24:59:59"},
        {"daylight-without-rules", 0, "EST5EDT"},
        {"trailing-space", 0, "EST5EDT,M3.2.0,M11.1.0 "},
        {"month-week-day", 2, "EST5EDT,M3.2.0,M11.1.0"},
        {"daylight-offset", 0, "EST5EDT4,M3.2.0/2,M11.1.0/2:00:00"},
        {"last-week", 0, "CET-1CEST,M3.5.0,M10.5.0/3"},
        {"southern", 0, "AEST-10AEDT,M10.1.0,M4.1.0/3"},
        {"negative-daylight", 0, "IST-1GMT0,M10.5.0,M3.5.0/1"},
        {"julian", 0, "<+10>-10<+11>-11,J1,J365/24"},
        {"julian-leap", 0, "AAA0BBB,J60/0,J61/0"},
        {"zero-based", 0, "AAA0BBB,0,365"},
        {"extended-hours", 1, "AAA3BBB,M3.2.0/-2,M11.1.0/167"},
        {"extended-minutes", 1, "<-03>3<-02>,M3.5.0/-2:30:59,M10.5.0/-167:59:59"},
        {"all-year-daylight", 1, "EST5EDT,0/0,J365/25"},
        {"all-year-daylight-julian", 3, "<-03>3<-02>,J1/0,J365/25"},
        {"nearly-all-year", 1, "EST5EDT,0/0,J365/24"},
        {"extended-not-allowed", 0, "AAA3BBB,M3.2.0/-2,M11.1.0/167"},
    };
    const std::string instants = instant(unix_time(2021, 3, 14, 7)) + instant(unix_time(2400, 1, 15)) +
                                 instant(unix_time(-4000, 6, 1)) + instant(INT64_MAX - 86400);
    // The flag is a raw byte, not a digit, and goes through std::string(1, ...) so that 0 still
    // takes up a byte and + joins strings instead of moving a pointer.
    for (const Rule& rule : rules)
        write("zone_rule", rule.name, std::string(1, rule.flags) + rule.text + "\n" + instants);

    // Rule texts that the harness builds from the bytes (flag 4): one that
    // reads "AAA5BBB,0/0,J365/25" (daylight saving all year), and bytes of
    // a fixed pseudo-random sequence for each combination of the flags.
    const char all_year[] = {5, 1, 0, 0, 0, 0, 3, 5, 1, 1, 1, 1, 1, 0, 14, 0, 0, 0, 12, 1, 0, 3, 25, 1};
    write("zone_rule", "built-all-year-daylight", std::string(all_year, sizeof all_year) + instants);
    // Declared outside the loop, so each file continues the sequence and gets different bytes. The
    // start value is fixed and unsigned arithmetic wraps, so every run writes the same files;
    // reordering the flags would change their contents.
    std::uint32_t state = 12345;
    for (const char flags : {4, 5, 6, 7}) {
        std::string bytes(1, flags);
        for (int i = 0; i < 64; ++i) {
            state = state * 1103515245 + 12345;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very
            // few steps.
            bytes += static_cast<char>(state >> 16);
        }
        write("zone_rule", "built-" + std::to_string(flags), bytes);
    }
}

void paths() {
    const std::pair<const char*, std::string> cases[] = {
        {"plain", "/home/user/photos/1234567890_holiday.jpg"},
        {"quote-backslash", "/tmp/a\"b\\c"},
        {"number-sign", "/tmp/#{x}/#y/#"},
        {"short-escapes", "/tmp/\a\b\x1b\f\n\r\t\v"},
        {"other-c0-and-del", std::string("/tmp/\x01\x1f\x7f\0x", 10)},
        {"c1-controls", "/tmp/\u0085\u009b"},
        {"no-break-space", "/tmp/a\u00a0b"},
        {"line-separators", "/tmp/\u2028\u2029\u3000"},
        {"format-characters", "/tmp/\u200b\ufeff\U00013430"},
        {"private-use", "/tmp/\ue000\U000f0000\U0010fffd"},
        {"emoji", "/tmp/\U0001f600"},
        {"unassigned", "/tmp/\u0378\U0002fffe"},
        {"accents", "/tmp/Fr\u00e9d\u00e9ric/\u65e5\u672c"},
        {"invalid-bytes", "/tmp/\xff\xfe\x80"},
        {"overlong", "/tmp/\xc0\xaf\xe0\x80\xaf"},
        {"surrogate", "/tmp/\xed\xa0\x80"},
        {"above-unicode", "/tmp/\xf4\x90\x80\x80"},
        {"cut-short", "/tmp/\xe2\x82"},
        {"mixed", "/tmp/\xe2\x82\xac\xe2\x82#{\"\n\xc3"},
    };
    for (const auto& [name, path] : cases) write("escape_path", name, path);
}

void names() {
    // Many cases sit on both sides of an edge: twelve nines against the first number of thirteen
    // digits, and 253402300799, the last second of year 9999 in UTC, against the next one.
    // "zero-then-twelve-nines" has thirteen digits but a value of only twelve, which separates
    // counting digits from comparing values.
    const std::pair<const char*, std::string> cases[] = {
        {"description-line", "1234567890_*"},
        {"name-ends-at-underscore", "1234567890_"},
        {"ten-zeros", "0000000000_a"},
        {"nine-digits", "123456789_a"},
        {"fourteen-digits", "12345678901234_a"},
        {"no-underscore", "1234567890a"},
        {"not-at-start", "x1234567890_a"},
        {"dot-first", ".1234567890_a"},
        {"last-seconds", "999999999999_a"},
        {"zero-then-twelve-nines", "0999999999999_a"},
        {"first-milliseconds", "1000000000000_a"},
        {"thirteen-nines", "9999999999999_a"},
        {"last-second-of-9999", "253402300799_a"},
        {"after-9999", "253402300800_a"},
        {"fullwidth-digits", "\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18\uff19\uff10_a"},
        {"arabic-indic-digits", "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660_a"},
        {"nine-ascii-one-arabic-indic", "123456789\u0660_a"},
        {"ten-ascii-one-arabic-indic", "1234567890\u0660_a"},
        {"invalid-after-timestamp", "1234567890_\xff"},
        {"invalid-alone", "\xff"},
        {"cut-short-sequence", "1234567890_\xe2\x82"},
        {"surrogate", "\xed\xa0\x80"},
        {"non-ascii-after-timestamp", "1234567890_\u65e5\u672c.jpg"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) write("timestamp", name, text);
}

}  // namespace

// Returns 2 for wrong usage; a failed read or write exits with 1 from the helpers, leaving the
// seeds written up to then in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus DIRECTORY\n");
        return 2;
    }
    corpus = argv[1];
    zone_files();
    zone_archives();
    zone_rules();
    paths();
    names();
    return 0;
}
