/*
 * Covers the whole path from stored zone data to an answer: reading TZif bytes, choosing the first
 * type, comparing zones, looking up an instant and finding a zone in a ZIP archive. Input is built
 * as a data::Tzif or a ZIP member list, encoded to bytes and read back, or a TimeZone is
 * constructed directly where the bytes do not matter. zone_error and archive_error turn exceptions
 * into strings so that tables can list the expected text. Tests that call system_zone need the
 * zone files installed on the machine.
 */
#include "support/time/zone_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include <unistd.h>

#include "tests/fixtures/zone_data.h"

namespace {

using support::InvalidZoneData;
using support::LocalTimeType;
using support::TimeZone;
namespace data = fixtures::zone_data;
using data::unix_time;

// The message of the InvalidZoneData that reading raises, or "" when it reads.
std::string zone_error(const std::string& bytes) {
    try {
        // The zone is dropped, since callers ask just for the error. Exceptions other than
        // InvalidZoneData pass through and fail the test.
        support::read_zone_file("Test", bytes);
    } catch (const InvalidZoneData& error) {
        return error.message();
    }
    return "";
}

// The message of an error's cause, or "" without one.
std::string cause_message(const support::Error& error) {
    if (!error.cause()) return "";
    try {
        // A stored exception can be examined only by throwing it again. A cause that is not a
        // support::Error leaves this function as an exception.
        std::rethrow_exception(error.cause());
    } catch (const support::Error& cause) {
        return cause.message();
    }
}

// A zone with a standard and a daylight type and two transitions.
data::Tzif two_transitions(char version) {
    data::Tzif zone;
    zone.version = version;
    // The clock goes to type 1, EDT, at 1000 and back to type 0, EST, at 2000. Times and indexes
    // are parallel lists, so a test that changes the length of one has to change the other.
    zone.times = {1000, 2000};
    zone.indexes = {1, 0};
    // The last number is where the abbreviation starts in the bytes below: EST at 0, and EDT at 4,
    // after three letters and a NUL.
    zone.types = {{-18000, false, 0}, {-14400, true, 4}};
    // The length is spelled out because a string built from the literal alone would stop at the
    // first NUL and lose EDT.
    zone.abbreviations = std::string("EST\0EDT\0", 8);
    return zone;
}

// Holds `bytes` in a file of its own for as long as the object lives, for the tests that need a
// path instead of a stream.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        // mkstemp writes the chosen name over the X characters, so this has to be a writable
        // array, and path_ can be set only after the call.
        char pattern[] = "/tmp/zone_file_test.XXXXXX";
        const int descriptor = ::mkstemp(pattern);
        if (descriptor < 0) std::abort();
        path_ = pattern;
        // A short write counts as a failure too: a test run on half an archive would report the
        // wrong thing. The cast keeps the comparison between signed numbers.
        if (::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(descriptor);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TimeZone system_zone(const std::string& name) {
    // The zone gets the name it was asked for, not the path of the file, which is what the name
    // check on system zones relies on.
    support::FileStream file("/usr/share/zoneinfo/" + name);
    return support::read_zone_file(name, file);
}

// `instant` is in seconds since 1970 UTC and `utc_offset` in seconds east of UTC, so places west
// of Greenwich have negative offsets.
struct KnownOffset {
    const char* zone;
    std::int64_t instant;
    std::int32_t utc_offset;
    const char* abbreviation;
};

// The rows cover more than whole hours: Kolkata is 5 * 3600 + 30 * 60 = 19800, and the local mean
// times go down to the second. The years 2150 and 2400 check that the seasons go on long after the
// present.
const KnownOffset known_offsets[] = {
    {"America/New_York", unix_time(2021, 1, 15), -18000, "EST"},
    {"America/New_York", unix_time(2021, 7, 15), -14400, "EDT"},
    {"America/New_York", unix_time(2021, 3, 14, 7), -14400, "EDT"},
    {"America/New_York", unix_time(2021, 3, 14, 7) - 1, -18000, "EST"},
    {"America/New_York", unix_time(2150, 7, 15), -14400, "EDT"},  // from the footer rule
    {"America/New_York", unix_time(2150, 12, 15), -18000, "EST"},
    {"America/New_York", unix_time(1850, 1, 1), -17762, "LMT"},  // before standard time: -4:56:02
    {"America/Los_Angeles", unix_time(2021, 1, 15), -28800, "PST"},
    {"America/Los_Angeles", unix_time(2021, 7, 15), -25200, "PDT"},
    {"Europe/Berlin", unix_time(2021, 1, 15), 3600, "CET"},
    {"Europe/Berlin", unix_time(2021, 7, 15), 7200, "CEST"},
    {"Asia/Tokyo", unix_time(2021, 7, 15), 32400, "JST"},
    {"Asia/Kolkata", unix_time(2021, 7, 15), 19800, "IST"},
    {"Australia/Sydney", unix_time(2021, 1, 15), 39600, "AEDT"},
    {"Australia/Sydney", unix_time(2021, 7, 15), 36000, "AEST"},
    {"Australia/Sydney", unix_time(2400, 1, 15), 39600, "AEDT"},
    {"Africa/Monrovia", unix_time(1960, 1, 1), -2670, "MMT"},  // -0:44:30
    {"UTC", unix_time(2021, 7, 15), 0, "UTC"},
};

TEST(ReadZoneFile, SystemZoneFilesGiveKnownOffsets) {
    for (const KnownOffset& row : known_offsets) {
        const TimeZone zone = system_zone(row.zone);
        EXPECT_EQ(zone.name(), row.zone);
        const LocalTimeType& type = support::zone_type_at(zone, row.instant);
        // Without the streamed zone and instant, a failure would not tell which row it belongs to.
        EXPECT_EQ(type.utc_offset, row.utc_offset) << row.zone << " at " << row.instant;
        EXPECT_EQ(type.abbreviation, row.abbreviation) << row.zone << " at " << row.instant;
    }
}

TEST(ReadZoneFile, VersionOneHasFourByteTimesAndKeepsTheLastType) {
    // Version 1 is marked by a NUL byte; the character '1' is refused, as a row of broken_files
    // shows.
    data::Tzif zone = two_transitions('\0');
    // The values lie near the ends of the signed 32-bit range, so a wrong width or a lost sign
    // would change them.
    zone.times = {-2000000000, 2000000000};
    const TimeZone read = support::read_zone_file("V1", data::tzif(zone));
    ASSERT_EQ(read.transitions().size(), 2u);
    EXPECT_EQ(read.transitions()[0], (support::Transition{-2000000000, 1}));
    EXPECT_EQ(read.transitions()[1], (support::Transition{2000000000, 0}));
    EXPECT_FALSE(read.rule());
    // The year 3000 is far beyond the last transition, and no rule exists to bring daylight time
    // back in July.
    EXPECT_EQ(support::zone_type_at(read, unix_time(3000, 7, 1)).abbreviation, "EST");
}

TEST(ReadZoneFile, VersionOneIgnoresWhatFollowsItsData) {
    // The counts in the header say where version 1 data ends, and the reader stops there.
    const std::string bytes = data::tzif(two_transitions('\0')) + "garbage";
    EXPECT_EQ(zone_error(bytes), "");
}

TEST(ReadZoneFile, FooterRuleDecidesAfterTheLastTransition) {
    data::Tzif zone = two_transitions('2');
    zone.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    ASSERT_TRUE(read.rule());
    // EST at -18000 and EDT at -14400 equal the stored types, so the rule reuses them instead of
    // adding a second pair.
    EXPECT_EQ(read.types().size(), 2u);  // the footer's types were already there
    // Under the rule this moment in January 1970 would be EST. EDT comes from the transition at
    // 1000, which holds until the one at 2000.
    EXPECT_EQ(support::zone_type_at(read, 1999).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 2000).abbreviation, "EST");
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 7, 1)).abbreviation, "EDT");
    // The rule is worked out for the year asked about, so it has no last year: July and December
    // of 9999 differ as they do in 2021.
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 7, 1)).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 12, 1)).abbreviation, "EST");
}

TEST(ReadZoneFile, EmptyFooterKeepsTheLastType) {
    data::Tzif zone = two_transitions('2');
    // Ending on EDT makes the check telling, since January would be EST under the usual rule for
    // these two types.
    zone.indexes = {0, 1};
    // Two line feeds with nothing between them are a footer without a rule. A footer that is
    // missing altogether is an error instead.
    zone.tail = "\n\n";
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    EXPECT_FALSE(read.rule());
    EXPECT_EQ(support::zone_type_at(read, unix_time(2500, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, FooterWithoutClosingLineFeedIsRead) {
    data::Tzif zone = two_transitions('2');
    // The end of the input closes the text just as a line feed would.
    zone.tail = "\nEST5";
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    ASSERT_TRUE(read.rule());
}

TEST(ReadZoneFile, AtATransitionTheNewTypeApplies) {
    const TimeZone read = support::read_zone_file("Z", data::tzif(two_transitions('2')));
    // Each type holds from its transition up to, but not including, the next one: EDT covers 1000
    // to 1999.
    EXPECT_EQ(support::zone_type_at(read, 999).abbreviation, "EST");
    EXPECT_EQ(support::zone_type_at(read, 1000).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 1999).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 2000).abbreviation, "EST");
}

TEST(ReadZoneFile, HoursAboveTwentyFourOnlyFromVersionThree) {
    // The hours after the slash are counted from midnight of the named day. Version 2 allows 0 to
    // 24, so both 167 and -3 need the wider range that came with version 3.
    const std::string rule = "EST5EDT,M3.2.0/167,M11.1.0/-3";
    for (const char version : {'2', '3', '4'}) {
        data::Tzif zone = two_transitions(version);
        zone.tail = data::footer(rule);
        EXPECT_EQ(zone_error(data::tzif(zone)), version == '2' ? "Invalid TZ string: " + rule : "") << version;
    }
}

TEST(ReadZoneFile, AllYearDaylightFooterAddsOnlyTheDaylightType) {
    data::Tzif zone;
    zone.version = '3';
    zone.types = {{-17762, false, 0}};
    zone.abbreviations = std::string("LMT\0", 4);
    // The end, hour 25 of 31 December in daylight time, is 0:00 standard time on 1 January,
    // exactly when daylight time starts again. No gap is left for EST, so it is not added. Hour 25
    // is also why the version is 3.
    zone.tail = data::footer("EST5EDT,0/0,J365/25");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    ASSERT_EQ(read.types().size(), 2u);
    EXPECT_EQ(read.types()[1], (LocalTimeType{"EDT", -14400, true}));
    // Midnight UTC is still 20:00 on 31 December 2020 in EDT, so this instant belongs to the
    // daylight period of the year before.
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, TypesMayComeFromTheFooterAlone) {
    // No types are set here, which is accepted because the footer supplies one. The same lack
    // without such a footer is an error in broken_files.
    data::Tzif zone;
    zone.tail = data::footer("<+0330>-3:30");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    // The sign turns round: a TZ string gives hours west of UTC, so -3:30 becomes +12600 seconds.
    EXPECT_EQ(support::zone_type_at(read, 0), (LocalTimeType{"+0330", 12600, false}));
}

TEST(ReadZoneFile, AbbreviationWithoutNulRunsToTheEnd) {
    data::Tzif zone = two_transitions('2');
    // Seven bytes put the end of the table right after EDT, where its NUL would have been.
    zone.abbreviations = std::string("EST\0EDT", 7);
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    EXPECT_EQ(read.types()[1].abbreviation, "EDT");
    // Index 6 is the last byte of the table, so the name is the single letter there. One step
    // further, 7, would be outside.
    zone.types[1].abbreviation_index = 6;
    EXPECT_EQ(support::read_zone_file("Z", data::tzif(zone)).types()[1].abbreviation, "T");
}

TEST(ReadZoneFile, LeapSecondsAndIndicatorsAreSkipped) {
    data::Tzif zone = two_transitions('2');
    // Leap-second records and indicators lie between the abbreviations and the footer. The rule
    // below is found only if the reader steps over exactly their length.
    zone.leap_seconds = 3;
    zone.indicators = 2;
    zone.tail = data::footer("EST5");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    EXPECT_EQ(read.transitions().size(), 2u);
    EXPECT_TRUE(read.rule());
}

// Pairs damaged bytes with the message they must give; `what` appears only when a row fails.
struct Broken {
    const char* what;
    std::string bytes;
    std::string message;
};

// Works on its own copy, so the caller's good file stays whole for the next row. `at` has to lie
// inside the string.
std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// Builds the inputs from one good version 2 file. Damage in the first header, the data or the
// indexes gives the general malformed message; a second header that does not match and a faulty
// footer have messages of their own.
std::vector<Broken> broken_files() {
    const std::string malformed(support::malformed_zone_message);
    const data::Tzif good = two_transitions('2');
    const std::string bytes = data::tzif(good);
    const std::size_t second = data::second_header_at(good);
    data::Tzif bad_abbreviation = good;
    bad_abbreviation.types[1].abbreviation_index = 8;  // the number of abbreviation bytes
    data::Tzif bad_index = good;
    bad_index.indexes[0] = 2;  // the number of types
    // The transitions are cleared with the types. Otherwise their indexes would point at nothing
    // and give the same message, and the row would not test the missing types.
    data::Tzif no_types = good;
    no_types.types.clear();
    no_types.indexes.clear();
    no_types.times.clear();
    data::Tzif v1_no_types = no_types;
    v1_no_types.version = '\0';
    data::Tzif bad_footer = good;
    bad_footer.tail = data::footer("EST5EDT");
    // The next three tails are a footer without its opening line feed, no footer at all, and an
    // opening line feed with no text after it.
    data::Tzif no_line_feed = good;
    no_line_feed.tail = "EST5\n";
    data::Tzif no_footer = good;
    no_footer.tail = "";
    data::Tzif no_string = good;
    no_string.tail = "\n";
    // Checks run as the bytes come in. Cut after two bytes, the second magic cannot be read and
    // the file is malformed; with four wrong bytes the header is reported missing, and with
    // "TZif3" the versions differ, though in both cases the rest of the header is absent. '3' is a
    // valid version by itself and fails because the first header says '2'.
    return {
        {"empty", "", malformed},
        {"short magic", "TZi", malformed},
        {"wrong magic", "TZiF" + bytes.substr(4), malformed},
        {"version 1 text", with_byte(bytes, 4, '1'), malformed},
        {"version 5", with_byte(bytes, 4, '5'), malformed},
        {"no version", "TZif", malformed},
        {"header cut", bytes.substr(0, 30), malformed},
        {"version 1 data cut", bytes.substr(0, second - 3), malformed},
        {"version 2 data cut", bytes.substr(0, bytes.size() - 4), malformed},
        {"second magic", with_byte(bytes, second + 3, 'F'), "Missing version 2+ header"},
        {"second header cut", bytes.substr(0, second + 2), malformed},
        {"second header wrong and cut", bytes.substr(0, second) + "TZiF", "Missing version 2+ header"},
        {"second version wrong and cut", bytes.substr(0, second) + "TZif3", "Version mismatch"},
        {"first version wrong and cut", "TZif5", malformed},
        {"second version", with_byte(bytes, second + 4, '3'), "Version mismatch"},
        {"abbreviation index", data::tzif(bad_abbreviation), malformed},
        {"type index", data::tzif(bad_index), malformed},
        {"no types", data::tzif(no_types), malformed},
        {"version 1 without types", data::tzif(v1_no_types), malformed},
        {"footer rejected", data::tzif(bad_footer), "Invalid TZ string: EST5EDT"},
        {"no line feed", data::tzif(no_line_feed), "Missing TZ footer"},
        {"no footer", data::tzif(no_footer), "Missing TZ footer"},
        {"no footer text", data::tzif(no_string), "Missing TZ string"},
    };
}

TEST(ReadZoneFile, BrokenFilesGiveTheirMessages) {
    for (const Broken& row : broken_files()) EXPECT_EQ(zone_error(row.bytes), row.message) << row.what;
}

// Counts that promise gigabytes the file does not hold: an early end, not
// an attempt to make room for them.
TEST(ReadZoneFile, HugeCountsEndAsMalformedData) {
    // Magic, version and reserved bytes fill the first 20 bytes of a header; its six counts of
    // four bytes each follow.
    for (const std::size_t count_at : {20u, 24u, 28u, 32u, 36u, 40u}) {
        for (const char version : {'\0', '2'}) {
            data::Tzif zone = two_transitions(version);
            std::string bytes = data::tzif(zone);
            // A version 2 file is read by its second header, so a count there is the one to spoil.
            const std::size_t at = version == '\0' ? count_at : data::second_header_at(zone) + count_at;
            // Replacing four bytes by four keeps the rest in place. The count becomes 4294967295,
            // far more entries than the file has bytes.
            bytes.replace(at, 4, "\xff\xff\xff\xff");
            try {
                support::read_zone_file("Z", bytes);
                // Unlike FAIL, this does not leave the test, so the remaining counts and versions
                // are still tried.
                ADD_FAILURE() << "read with a huge count at " << at;
            } catch (const InvalidZoneData& error) {
                EXPECT_EQ(error.message(), support::malformed_zone_message);
            }
        }
    }
}

TEST(ReadZoneFile, EarlyEndIsTheCause) {
    try {
        // The five bytes are a valid magic and version, so the input fails for its length and not
        // for what it says.
        support::read_zone_file("Z", std::string("TZif2"));
        FAIL() << "read";
    } catch (const InvalidZoneData& error) {
        EXPECT_EQ(cause_message(error), "End of file reached");
    }
}

// Every block is read before any is taken apart: data that ends in the
// leap-second records is an early end even when an index is also wrong.
TEST(ReadZoneFile, BlocksAreReadWholeBeforeTheTypesAreBuilt) {
    for (const char version : {'\0', '2'}) {
        data::Tzif zone = two_transitions(version);
        // Index 8 is just past the eight abbreviation bytes. If types were built before the leap
        // seconds were read, this error would come first and the cause below would be a different
        // one.
        zone.types[1].abbreviation_index = 8;
        zone.leap_seconds = 2;
        const std::string bytes = data::tzif(zone);
        // In version 1 the data ends the file. In version 2 the footer follows, so its length is
        // taken off before the three bytes that break the last leap-second record.
        const std::size_t cut = version == '\0' ? bytes.size() - 3 : bytes.size() - zone.tail.size() - 3;
        try {
            support::read_zone_file("Z", bytes.substr(0, cut));
            ADD_FAILURE() << "read version " << +version;
        } catch (const InvalidZoneData& error) {
            EXPECT_EQ(error.message(), support::malformed_zone_message) << +version;
            EXPECT_EQ(cause_message(error), "End of file reached") << +version;
        }
    }
}

TEST(ReadZoneFile, ReadErrorIsTheCause) {
    // Linux lets a directory be opened for reading and refuses the read itself, so the stream
    // exists and fails at the reader's first request.
    support::FileStream directory("/tmp");
    try {
        support::read_zone_file("Z", directory);
        FAIL() << "read a directory";
    } catch (const InvalidZoneData& error) {
        EXPECT_EQ(error.message(), "Malformed time zone information");
        EXPECT_EQ(cause_message(error), "read (/tmp): Is a directory");
    }
}

TEST(ReadZoneFile, RandomBytesNeverCrash) {
    // A constant seed makes a failing round repeatable.
    std::mt19937 random(12345);
    const std::string good = data::tzif(two_transitions('3'));
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
        // Cutting comes last, because the changes above take a remainder by the size, which must
        // not be zero. The new length can be anything from 0 to the old one.
        bytes.resize(random() % (bytes.size() + 1));
        try {
            const TimeZone zone = support::read_zone_file("Z", bytes);
            // Damage may leave a readable file with odd contents, so the lookups are run as well.
            // InvalidZoneData is the one exception accepted.
            support::zone_type_at(zone, static_cast<std::int64_t>(random()) << 20);
            support::first_type(zone);
        } catch (const InvalidZoneData&) {
        }
    }
}

TEST(FirstType, TableOfZones) {
    // `indexes` gives the type of each transition in order, and `expected` is the position in
    // `types` of the type that holds before the first of them.
    struct Row {
        std::vector<LocalTimeType> types;
        std::vector<std::uint8_t> indexes;
        std::size_t expected;
    };
    // The names and offsets all differ, so a wrong choice cannot compare equal to the right one.
    const LocalTimeType lmt{"LMT", 1, false}, std_a{"A", 2, false}, dst_b{"B", 3, true}, dst_c{"C", 4, true};
    // In the second row type 0 is in use and the first transition goes to type 2, so the search
    // runs down from type 1 and stops at LMT, not at A. In the third row it starts from type 1 and
    // finds only daylight below, so the standard type at 2 is taken.
    const Row rows[] = {
        {{lmt, std_a}, {1}, 0},                // type 0 unused
        {{std_a, lmt, dst_b}, {2, 0}, 1},      // first transition to daylight: nearest standard below it
        {{dst_b, dst_c, std_a}, {1, 0}, 2},    // none below: the first standard
        {{dst_b, dst_c}, {1, 0}, 0},           // no standard at all
        {{std_a, dst_b}, {0, 1}, 0},           // first transition to standard
    };
    for (const Row& row : rows) {
        std::vector<support::Transition> transitions;
        // Transitions fall at 0, 100 and so on, which makes -1 an instant before the first one in
        // each row.
        for (std::size_t i = 0; i < row.indexes.size(); ++i)
            transitions.push_back({static_cast<std::int64_t>(i * 100), row.indexes[i]});
        const TimeZone zone("Z", row.types, transitions, std::nullopt);
        EXPECT_EQ(support::first_type(zone), row.types[row.expected]);
        EXPECT_EQ(support::zone_type_at(zone, -1), row.types[row.expected]);
    }
}

TEST(TimeZone, EqualityComparesNameTypesAndTransitions) {
    const std::vector<LocalTimeType> types = {{"UTC", 0, false}};
    const TimeZone utc("UTC", types, {}, std::nullopt);
    EXPECT_EQ(utc, utc);
    // Equal zones can therefore still give different answers after the last transition, where the
    // rule decides.
    EXPECT_EQ(utc, TimeZone("UTC", types, {}, support::ZoneRule{}));  // the rule takes no part
    EXPECT_NE(utc, TimeZone("Local", types, {}, std::nullopt));
    // Just the daylight flag differs here; name and offset are the same.
    EXPECT_NE(utc, TimeZone("UTC", {{"UTC", 0, true}}, {}, std::nullopt));
    // A transition counts even when it leads to the type already in force.
    EXPECT_NE(utc, TimeZone("UTC", types, {{0, 0}}, std::nullopt));
}

TEST(TimeZone, RefusesIndexesThatNameNoType) {
    // Type 0 has to exist even without transitions, as it is what first_type falls back on. With
    // one type, index 1 in the next line is already one too many.
    EXPECT_THROW(TimeZone("Z", {}, {}, std::nullopt), InvalidZoneData);
    EXPECT_THROW(TimeZone("Z", {{"A", 0, false}}, {{0, 1}}, std::nullopt), InvalidZoneData);
}

// Transitions are taken in the order stored, unsorted ones too: the
// bisection's answer, not the transition with the latest instant before.
TEST(ZoneTypeAt, UnsortedTransitionsAreBisectedAsStored) {
    const std::vector<LocalTimeType> types = {{"A", 1, false}, {"B", 2, false}, {"C", 3, false}, {"D", 4, false}};
    // For 6000, the entries 1000, 5000 and 3000 are not later and 7000 is, so the search ends on
    // the third entry, C. The latest instant before 6000 would be 5000, B.
    const TimeZone zone("Z", types, {{1000, 0}, {5000, 1}, {3000, 2}, {7000, 3}}, std::nullopt);
    EXPECT_EQ(support::zone_type_at(zone, 999).abbreviation, "A");  // before the first: the first type
    EXPECT_EQ(support::zone_type_at(zone, 6000).abbreviation, "C");
    EXPECT_EQ(support::zone_type_at(zone, 2000).abbreviation, "A");
    EXPECT_EQ(support::zone_type_at(zone, 7000).abbreviation, "D");
}

// The remembered answer never changes an answer: a zone asked in a random
// order agrees with a fresh zone asked once per instant.
TEST(ZoneTypeAt, RememberedAnswerAgreesWithAFreshSearch) {
    // The 64-bit generator is needed because the ranges below go beyond 32 bits.
    std::mt19937_64 random(7);
    const TimeZone new_york = system_zone("America/New_York");
    data::Tzif unsorted = two_transitions('2');
    // Out of order on purpose: the remembered answer must agree with the search even where
    // neighbouring transitions do not enclose a proper span of time.
    unsorted.times = {5000, 1000, 3000};
    unsorted.indexes = {1, 0, 1};
    unsorted.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    const TimeZone shuffled = support::read_zone_file("Z", data::tzif(unsorted));
    // Pointers keep the same two objects in use for all 3000 questions, so what each remembers
    // carries over from one to the next.
    for (const TimeZone* zone : {&new_york, &shuffled}) {
        for (int i = 0; i < 3000; ++i) {
            // About 317 years on either side of 1970, which takes in stored transitions and years
            // left to the rule.
            std::int64_t instant = static_cast<std::int64_t>(random() % 20000000000) - 10000000000;
            // Every third instant falls close to the transitions at 1000, 3000 and 5000 of the
            // shuffled zone.
            if (i % 3 == 0) instant = static_cast<std::int64_t>(random() % 10000);
            // Every fifth instant may be any 64-bit value, negative ones included. It replaces the
            // draw above when i is a multiple of 15.
            if (i % 5 == 0) instant = static_cast<std::int64_t>(random());
            // Built anew for each instant, so it has no earlier answer to reuse.
            const TimeZone untouched(zone->name(), zone->types(), zone->transitions(), zone->rule());
            EXPECT_EQ(support::zone_type_at(*zone, instant), support::zone_type_at(untouched, instant)) << instant;
        }
    }
}

TEST(ReadZoneArchive, FindsAStoredMember) {
    // "Etc/Other" holds text that would not read as a zone, so success shows that other members
    // are not parsed on the way.
    const std::string archive = data::zip({{"Etc/Other", "not zone data"},
                                           {"Test/Zone", data::fixed_zone(12600, "+0330", "<+0330>-3:30")}});
    const TempFile file(archive);
    const std::optional<TimeZone> zone = support::read_zone_archive("Test/Zone", file.path());
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->name(), "Test/Zone");
    EXPECT_EQ(support::zone_type_at(*zone, 0).utc_offset, 12600);
}

TEST(ReadZoneArchive, MissingMemberIsNone) {
    const TempFile file(data::zip({{"Test/Zone", data::fixed_zone(0, "UTC", "UTC0")}}));
    // A name that is too short and one that is too long: neither may match on the part they share.
    EXPECT_FALSE(support::read_zone_archive("Test/Zon", file.path()));
    EXPECT_FALSE(support::read_zone_archive("Test/Zone2", file.path()));
    const TempFile empty(data::zip({}));
    EXPECT_FALSE(support::read_zone_archive("Test/Zone", empty.path()));
}

TEST(ReadZoneArchive, EntryWithoutSignatureEndsTheSearch) {
    std::string archive = data::zip({{"A", "x"}, {"Test/Zone", data::fixed_zone(0, "UTC", "UTC0")}});
    // The first signature belongs to the entry of A. Searching again from 4 bytes later gives the
    // entry of Test/Zone, whose first letter is then spoilt.
    const std::size_t second_entry = archive.find(std::string("PK\x01\x02", 4), archive.find("PK\x01\x02") + 4);
    archive[second_entry] = 'Q';
    support::MemoryStream stream(archive, "a.zip");
    EXPECT_FALSE(support::read_zone_archive("Test/Zone", stream, "a.zip"));
}

std::string archive_error(const std::string& archive, const std::string& name = "Test/Zone") {
    support::MemoryStream stream(archive, "/z/a.zip");
    try {
        // The optional is not looked at, so "" means no error, whether or not the member was
        // there. The kind name is added because damage can raise either InvalidZoneData or
        // IOError.
        support::read_zone_archive(name, stream, "/z/a.zip");
    } catch (const support::Error& error) {
        return std::string(error.kind_name()) + ": " + error.message();
    }
    return "";
}

TEST(ReadZoneArchive, DamagedArchivesGiveTheirErrors) {
    const std::string zone = data::fixed_zone(0, "UTC", "UTC0");
    const std::string good = data::zip({{"Test/Zone", zone}});
    std::string far_directory = good;
    // In the 22-byte end record the offset takes bytes 16 to 19, lowest first. The third byte from
    // the end is its top byte, so 0x7f there moves the directory some two thousand million bytes
    // out.
    far_directory[good.size() - 3] = '\x7f';  // directory offset beyond the end
    struct Row {
        std::string what, archive, error;
    };
    // A member's two numbers are the compression methods in the directory and in the local header,
    // and the name after them replaces the local one. "Test/Zone2" fails on length; "Test/Zona"
    // has the right length and fails on its letters. A 9-byte comment pushes the end record away
    // from the last 22 bytes, where it is expected.
    const Row rows[] = {
        {"stored", good, ""},
        {"comment", data::zip({{"Test/Zone", zone}}, "a comment"), "InvalidZoneData: Corrupt ZIP file /z/a.zip"},
        {"compressed", data::zip({{"Test/Zone", zone, 8, 8}}),
         "InvalidZoneData: Unsupported compression in ZIP file: /z/a.zip"},
        {"local compression", data::zip({{"Test/Zone", zone, 0, 8}}), "InvalidZoneData: Invalid ZIP file: /z/a.zip"},
        {"local name length", data::zip({{"Test/Zone", zone, 0, 0, "Test/Zone2"}}),
         "InvalidZoneData: Invalid ZIP file: /z/a.zip"},
        {"local name", data::zip({{"Test/Zone", zone, 0, 0, "Test/Zona"}}),
         "InvalidZoneData: Invalid ZIP file: /z/a.zip"},
        {"local signature", "XX" + good.substr(2), "InvalidZoneData: Invalid ZIP file: /z/a.zip"},
        {"short", good.substr(good.size() - 21), "IOError: Unable to seek (/z/a.zip): Invalid argument"},
        {"empty", "", "IOError: Unable to seek (/z/a.zip): Invalid argument"},
        {"directory beyond the end", far_directory, "IOError: End of file reached"},
        {"member not zone data", data::zip({{"Test/Zone", "TZif"}}), "InvalidZoneData: Malformed time zone information"},
    };
    for (const Row& row : rows) EXPECT_EQ(archive_error(row.archive), row.error) << row.what;
}

TEST(ReadZoneArchive, ShortArchiveFileCannotBePositioned) {
    // Four bytes are fewer than the 22 of an end record, so the seek back from the end would land
    // before the start of the file.
    const TempFile file("PK\x05\x06");
    try {
        support::read_zone_archive("Test/Zone", file.path());
        FAIL() << "read";
    } catch (const support::IOError& error) {
        EXPECT_EQ(error.message(), "Unable to seek (" + file.path() + "): Invalid argument");
    }
}

TEST(ReadZoneArchive, MissingArchiveIsAFileError) {
    // An absent archive raises an error, while an absent member gives an empty optional.
    EXPECT_THROW(support::read_zone_archive("Test/Zone", "/nonexistent/a.zip"), support::FileError);
}

TEST(ReadZoneArchive, RandomBytesNeverCrash) {
    std::mt19937 random(99);
    const std::string good = data::zip({{"A", "x"}, {"Test/Zone", data::fixed_zone(0, "UTC", "UTC0")}});
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
        // Removing bytes at the front in odd rounds keeps the end record in its place but shifts
        // what its offset points at. At most size - 1 bytes go, so the archive is not empty.
        if (round % 2) bytes.erase(0, random() % bytes.size());
        archive_error(bytes);
    }
}

}  // namespace
