/*
 * Pins down how the bytes of a TZif time zone file become a TimeZone, and which error each kind of
 * damage gives. The tests mostly change a small data::Tzif description, turn it into bytes with
 * data::tzif and hand those to read_zone_file. What was stored is then examined through
 * TimeZoneTesting, and what the zone answers through zone_type_at. Damaged input goes through
 * zone_error, which makes the raised InvalidZoneData a string to compare. The table of known
 * offsets reads real zones, so it rests on the system's zone data.
 */
#include "support/time/tzif_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/time/time_zone_testing.h"
#include "support/time/tzif_reader_testing.h"
#include "tests/fixtures/zone_data.h"

namespace {

using support::InvalidZoneData;
using support::LocalTimeType;
using support::TimeZone;
using support::TimeZoneTesting;
namespace data = fixtures::zone_data;
using data::cause_message;
using data::system_zone;
using data::two_transitions;
using data::unix_time;

// The message of the InvalidZoneData that reading raises, or "" when it reads.
std::string zone_error(const std::string& bytes) {
    try {
        // An exception of another type is not caught here, so it fails the calling test instead of
        // passing as a message.
        support::read_zone_file("Test", bytes);
    } catch (const InvalidZoneData& error) {
        return error.message();
    }
    return "";
}

// One expectation: the type in force in `zone` at `instant`, in seconds since 1970 UTC. Offsets
// are seconds east of UTC, so New York in winter is -5 * 3600 = -18000.
struct KnownOffset {
    const char* zone;
    std::int64_t instant;
    std::int32_t utc_offset;
    const char* abbreviation;
};

// New York's change in March 2021 comes at 2:00 EST, which is 7:00 UTC: the row at that instant
// expects EDT, the row one second earlier EST. In Sydney the seasons are the other way round, with
// daylight time in January.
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
        EXPECT_EQ(TimeZoneTesting::name(zone), row.zone);
        const LocalTimeType& type = support::zone_type_at(zone, row.instant);
        // The rows share these checks, so the zone and instant are streamed to tell which one
        // failed.
        EXPECT_EQ(type.utc_offset, row.utc_offset) << row.zone << " at " << row.instant;
        EXPECT_EQ(type.abbreviation, row.abbreviation) << row.zone << " at " << row.instant;
    }
}

TEST(ReadZoneFile, VersionOneHasFourByteTimesAndKeepsTheLastType) {
    data::Tzif zone = two_transitions('\0');
    // Both instants fit a signed four-byte number, whose largest value is 2147483647. The negative
    // one shows that the sign survives: read as unsigned it would come back as 2294967296.
    zone.times = {-2000000000, 2000000000};
    const TimeZone read = support::read_zone_file("V1", data::tzif(zone));
    ASSERT_EQ(TimeZoneTesting::transitions(read).size(), 2u);
    EXPECT_EQ(TimeZoneTesting::transitions(read)[0], (support::Transition{-2000000000, 1}));
    EXPECT_EQ(TimeZoneTesting::transitions(read)[1], (support::Transition{2000000000, 0}));
    // Without a footer there is no rule, so the last transition, to type 0, still decides in July
    // of the year 3000.
    EXPECT_FALSE(TimeZoneTesting::rule(read));
    EXPECT_EQ(support::zone_type_at(read, unix_time(3000, 7, 1)).abbreviation, "EST");
}

TEST(ReadZoneFile, VersionOneIgnoresWhatFollowsItsData) {
    // A later version would look for its second header where this text stands.
    const std::string bytes = data::tzif(two_transitions('\0')) + "garbage";
    EXPECT_EQ(zone_error(bytes), "");
}

TEST(ReadZoneFile, FooterRuleDecidesAfterTheLastTransition) {
    data::Tzif zone = two_transitions('2');
    zone.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    ASSERT_TRUE(TimeZoneTesting::rule(read));
    EXPECT_EQ(TimeZoneTesting::types(read).size(), 2u);  // the footer's types were already there
    // 1999 is 33 minutes into 1970, when the footer rule would say EST. The answer EDT shows that
    // the stored transitions win until the last one, at 2000.
    EXPECT_EQ(support::zone_type_at(read, 1999).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 2000).abbreviation, "EST");
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 7, 1)).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 7, 1)).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 12, 1)).abbreviation, "EST");
}

TEST(ReadZoneFile, EmptyFooterKeepsTheLastType) {
    data::Tzif zone = two_transitions('2');
    // With the indexes swapped the last transition leads to EDT. A New York rule would give EST in
    // January, so EDT below has to come from the last stored type.
    zone.indexes = {0, 1};
    zone.tail = "\n\n";
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    EXPECT_FALSE(TimeZoneTesting::rule(read));
    EXPECT_EQ(support::zone_type_at(read, unix_time(2500, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, FooterWithoutClosingLineFeedIsRead) {
    data::Tzif zone = two_transitions('2');
    // The opening line feed is still required; broken_files has the footer that lacks it.
    zone.tail = "\nEST5";
    const TimeZone read = support::read_zone_file("V2", data::tzif(zone));
    ASSERT_TRUE(TimeZoneTesting::rule(read));
}

TEST(ReadZoneFile, AtATransitionTheNewTypeApplies) {
    const TimeZone read = support::read_zone_file("Z", data::tzif(two_transitions('2')));
    // 999 lies before the first transition, so it gets the zone's first type.
    EXPECT_EQ(support::zone_type_at(read, 999).abbreviation, "EST");
    EXPECT_EQ(support::zone_type_at(read, 1000).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 1999).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 2000).abbreviation, "EST");
}

TEST(ReadZoneFile, HoursAboveTwentyFourOnlyFromVersionThree) {
    // Here 167 hours puts the start almost seven days after the second Sunday of March, and -3
    // puts the end at 21:00 on the eve of the first Sunday of November.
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
    // Daylight time starts on 1 January at 0:00 standard time and ends on 31 December at 25:00
    // daylight time, which is the same moment a year on. EST is in force at no time, so EDT alone
    // joins the stored LMT.
    zone.tail = data::footer("EST5EDT,0/0,J365/25");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    ASSERT_EQ(TimeZoneTesting::types(read).size(), 2u);
    EXPECT_EQ(TimeZoneTesting::types(read)[1], (LocalTimeType{"EDT", -14400, true}));
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, TypesMayComeFromTheFooterAlone) {
    data::Tzif zone;
    // TZ strings count west of UTC as positive, so -3:30 means 3 * 3600 + 30 * 60 = 12600 seconds
    // east. The angle brackets quote the name and are not part of it.
    zone.tail = data::footer("<+0330>-3:30");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    EXPECT_EQ(support::zone_type_at(read, 0), (LocalTimeType{"+0330", 12600, false}));
}

TEST(ReadZoneFile, AbbreviationWithoutNulRunsToTheEnd) {
    data::Tzif zone = two_transitions('2');
    // The length of 7 leaves off the NUL after EDT but keeps the one after EST.
    zone.abbreviations = std::string("EST\0EDT", 7);
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    EXPECT_EQ(TimeZoneTesting::types(read)[1].abbreviation, "EDT");
    // 6 is the last index inside the seven bytes; an index may point into the middle of a name.
    zone.types[1].abbreviation_index = 6;
    EXPECT_EQ(TimeZoneTesting::types(support::read_zone_file("Z", data::tzif(zone)))[1].abbreviation, "T");
}

TEST(ReadZoneFile, LeapSecondsAndIndicatorsAreSkipped) {
    data::Tzif zone = two_transitions('2');
    // Both blocks stand before the footer, so passing them by a wrong number of bytes would lose
    // the rule checked below.
    zone.leap_seconds = 3;
    zone.indicators = 2;
    zone.tail = data::footer("EST5");
    const TimeZone read = support::read_zone_file("Z", data::tzif(zone));
    EXPECT_EQ(TimeZoneTesting::transitions(read).size(), 2u);
    EXPECT_TRUE(TimeZoneTesting::rule(read));
}

// `what` names the row in a failure, and `message` is the exact text expected from zone_error.
struct Broken {
    const char* what;
    std::string bytes;
    std::string message;
};

// `bytes` is a copy, so one good file serves many rows. `at` must be below its size, as operator[]
// does not check it.
std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

std::vector<Broken> broken_files() {
    const std::string malformed(support::malformed_zone_message);
    const data::Tzif good = two_transitions('2');
    const std::string bytes = data::tzif(good);
    const std::size_t second = data::second_header_at(good);
    data::Tzif bad_abbreviation = good;
    bad_abbreviation.types[1].abbreviation_index = 8;  // the number of abbreviation bytes
    data::Tzif bad_index = good;
    bad_index.indexes[0] = 2;  // the number of types
    // Times and indexes go too: an index left behind would name no type and give the same message
    // for another reason.
    data::Tzif no_types = good;
    no_types.types.clear();
    no_types.indexes.clear();
    no_types.times.clear();
    data::Tzif v1_no_types = no_types;
    v1_no_types.version = '\0';
    data::Tzif bad_footer = good;
    bad_footer.tail = data::footer("EST5EDT");
    data::Tzif no_line_feed = good;
    no_line_feed.tail = "EST5\n";
    data::Tzif no_footer = good;
    no_footer.tail = "";
    data::Tzif no_string = good;
    no_string.tail = "\n";
    // The rows that are wrong and cut fix the order of the checks. "TZiF" or "TZif3" at the second
    // header gets its own message although the rest of that header is absent, so magic and version
    // are judged before more is read.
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
    // The six four-byte counts of a TZif header start at byte 20.
    for (const std::size_t count_at : {20u, 24u, 28u, 32u, 36u, 40u}) {
        for (const char version : {'\0', '2'}) {
            data::Tzif zone = two_transitions(version);
            std::string bytes = data::tzif(zone);
            // From version 2 on, the counts that matter here are those of the second header.
            const std::size_t at = version == '\0' ? count_at : data::second_header_at(zone) + count_at;
            bytes.replace(at, 4, "\xff\xff\xff\xff");
            try {
                support::read_zone_file("Z", bytes);
                ADD_FAILURE() << "read with a huge count at " << at;
            } catch (const InvalidZoneData& error) {
                EXPECT_EQ(error.message(), support::malformed_zone_message);
            }
        }
    }
}

TEST(ReadZoneFile, EarlyEndIsTheCause) {
    try {
        support::read_zone_file("Z", std::string("TZif2"));
        FAIL() << "read";
    } catch (const InvalidZoneData& error) {
        // Many kinds of damage share one message; the cause tells that here the input ran out.
        EXPECT_EQ(cause_message(error), "End of file reached");
    }
}

// Every block is read before any is taken apart: data that ends in the
// leap-second records is an early end even when an index is also wrong.
TEST(ReadZoneFile, BlocksAreReadWholeBeforeTheTypesAreBuilt) {
    for (const char version : {'\0', '2'}) {
        data::Tzif zone = two_transitions(version);
        zone.types[1].abbreviation_index = 8;
        zone.leap_seconds = 2;
        const std::string bytes = data::tzif(zone);
        // Version 2 has its footer behind the data, so the tail comes off as well. Three bytes
        // less than that ends inside the last leap-second record.
        const std::size_t cut = version == '\0' ? bytes.size() - 3 : bytes.size() - zone.tail.size() - 3;
        try {
            support::read_zone_file("Z", bytes.substr(0, cut));
            // The plus prints the version as a number: 0 for '\0' and 50 for '2'.
            ADD_FAILURE() << "read version " << +version;
        } catch (const InvalidZoneData& error) {
            EXPECT_EQ(error.message(), support::malformed_zone_message) << +version;
            EXPECT_EQ(cause_message(error), "End of file reached") << +version;
        }
    }
}

TEST(ReadZoneFile, ReadErrorIsTheCause) {
    // A directory can be opened for reading on Linux, but reading from it fails, so the error
    // arises inside the reader.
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
    // The fixed seed repeats the same inputs on each run.
    std::mt19937 random(12345);
    const std::string good = data::tzif(two_transitions('3'));
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
        // The cut follows the changes, which need a non-empty string for their modulo. It leaves
        // anything from no bytes to the full length.
        bytes.resize(random() % (bytes.size() + 1));
        try {
            const TimeZone zone = support::read_zone_file("Z", bytes);
            // A file that still reads must also answer; the instants run from 0 to just under 2^52
            // seconds.
            support::zone_type_at(zone, static_cast<std::int64_t>(random()) << 20);
            TimeZoneTesting::first_type(zone);
        } catch (const InvalidZoneData&) {
        }
    }
}

}  // namespace
