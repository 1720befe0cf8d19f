#include "support/time/tzif_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/time/byte_stream_testing.h"
#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_values.h"

namespace {

using support::InvalidZoneData;
using support::LocalTimeType;
using support::TimeZone;
namespace data = fixtures::zone_data;
namespace values = fixtures::zone_values;
using data::two_transitions;
using values::cause_message;
using values::system_zone;
using values::unix_time;

// The message of the InvalidZoneData that reading raises, or "" when it reads.
std::string zone_error(const std::string& bytes) {
    try {
        values::read_zone("Test", bytes);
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
        EXPECT_EQ(zone.name(), row.zone);
        const LocalTimeType& type = support::zone_type_at(zone, row.instant);
        EXPECT_EQ(type.utc_offset, row.utc_offset) << row.zone << " at " << row.instant;
        EXPECT_EQ(type.abbreviation, row.abbreviation) << row.zone << " at " << row.instant;
    }
}

TEST(ReadZoneFile, VersionOneHasFourByteTimesAndKeepsTheLastType) {
    data::Tzif zone = two_transitions('\0');
    zone.times = {-2000000000, 2000000000};
    const TimeZone read = values::read_zone("V1", data::tzif(zone));
    ASSERT_EQ(read.transitions().size(), 2u);
    EXPECT_EQ(read.transitions()[0], (support::Transition{-2000000000, 1}));
    EXPECT_EQ(read.transitions()[1], (support::Transition{2000000000, 0}));
    EXPECT_FALSE(read.rule());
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
    const TimeZone read = values::read_zone("V2", data::tzif(zone));
    ASSERT_TRUE(read.rule());
    EXPECT_EQ(read.types().size(), 2u);  // the footer's types were already there
    EXPECT_EQ(support::zone_type_at(read, 1999).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, 2000).abbreviation, "EST");
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 7, 1)).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 7, 1)).abbreviation, "EDT");
    EXPECT_EQ(support::zone_type_at(read, unix_time(9999, 12, 1)).abbreviation, "EST");
}

TEST(ReadZoneFile, EmptyFooterKeepsTheLastType) {
    data::Tzif zone = two_transitions('2');
    zone.indexes = {0, 1};
    zone.tail = "\n\n";
    const TimeZone read = values::read_zone("V2", data::tzif(zone));
    EXPECT_FALSE(read.rule());
    EXPECT_EQ(support::zone_type_at(read, unix_time(2500, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, FooterWithoutClosingLineFeedIsRead) {
    data::Tzif zone = two_transitions('2');
    zone.tail = "\nEST5";
    const TimeZone read = values::read_zone("V2", data::tzif(zone));
    ASSERT_TRUE(read.rule());
}

TEST(ReadZoneFile, AtATransitionTheNewTypeApplies) {
    const TimeZone read = values::read_zone("Z", data::tzif(two_transitions('2')));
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
    zone.tail = data::footer("EST5EDT,0/0,J365/25");
    const TimeZone read = values::read_zone("Z", data::tzif(zone));
    ASSERT_EQ(read.types().size(), 2u);
    EXPECT_EQ(read.types()[1], (LocalTimeType{"EDT", -14400, true}));
    EXPECT_EQ(support::zone_type_at(read, unix_time(2021, 1, 1)).abbreviation, "EDT");
}

TEST(ReadZoneFile, TypesMayComeFromTheFooterAlone) {
    data::Tzif zone;
    zone.tail = data::footer("<+0330>-3:30");
    const TimeZone read = values::read_zone("Z", data::tzif(zone));
    EXPECT_EQ(support::zone_type_at(read, 0), (LocalTimeType{"+0330", 12600, false}));
}

TEST(ReadZoneFile, AbbreviationWithoutNulRunsToTheEnd) {
    data::Tzif zone = two_transitions('2');
    zone.abbreviations = std::string("EST\0EDT", 7);
    const TimeZone read = values::read_zone("Z", data::tzif(zone));
    EXPECT_EQ(read.types()[1].abbreviation, "EDT");
    zone.types[1].abbreviation_index = 6;
    EXPECT_EQ(values::read_zone("Z", data::tzif(zone)).types()[1].abbreviation, "T");
}

TEST(ReadZoneFile, LeapSecondsAndIndicatorsAreSkipped) {
    data::Tzif zone = two_transitions('2');
    zone.leap_seconds = 3;
    zone.indicators = 2;
    zone.tail = data::footer("EST5");
    const TimeZone read = values::read_zone("Z", data::tzif(zone));
    EXPECT_EQ(read.transitions().size(), 2u);
    EXPECT_TRUE(read.rule());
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

// Counts that promise gigabytes are refused before any room is made or any
// byte of the data is read, in either header of a version 2+ file.
TEST(ReadZoneFile, HugeCountsAreTooLarge) {
    for (const std::size_t count_at : {20u, 24u, 28u, 32u, 36u, 40u}) {
        for (const char version : {'\0', '2'}) {
            data::Tzif zone = two_transitions(version);
            for (const std::size_t header_at : {std::size_t{0}, version == '\0' ? 0 : data::second_header_at(zone)}) {
                std::string bytes = data::tzif(zone);
                bytes.replace(header_at + count_at, 4, "\xff\xff\xff\xff");
                EXPECT_EQ(values::zone_failure([&] { values::read_zone("Z", bytes); }), values::too_large)
                    << "count at " << header_at + count_at;
            }
        }
    }
}

// Hands the bytes out and counts them.
class CountingStream final : public support::ByteStream {
public:
    explicit CountingStream(std::string_view bytes) : memory_(bytes, "counted") {}
    std::size_t read(char* buffer, std::size_t count) override {
        const std::size_t got = memory_.read(buffer, count);
        handed_out_ += got;
        return got;
    }
    void seek(std::uint64_t offset) override { memory_.seek(offset); }
    void seek_before_end(std::uint64_t distance) override { memory_.seek_before_end(distance); }
    std::uint64_t handed_out() const { return handed_out_; }

private:
    support::MemoryStream memory_;
    std::uint64_t handed_out_ = 0;
};

// Well-formed zone data, only larger than the bound: its header is all
// that is read of it.
TEST(ReadZoneFile, DataPromisedPastTheBoundIsRefusedAfterTheHeader) {
    data::Tzif zone = two_transitions('2');
    zone.times.clear();
    zone.indexes.clear();
    for (int i = 0; i < 300000; ++i) {
        zone.times.push_back(i * 600);
        zone.indexes.push_back(static_cast<std::uint8_t>(i % 2));
    }
    const std::string bytes = data::tzif(zone);
    ASSERT_GT(bytes.size(), support::zone_data_limit);
    CountingStream stream(bytes);
    EXPECT_EQ(values::zone_failure([&] { support::read_zone_file("Z", stream); }), values::too_large);
    EXPECT_LE(stream.handed_out(), 4096u);
}

// Zone data of exactly the bound reads; one byte more, in the data blocks
// or in the footer, is too large. So a footer never runs on past the bound,
// and neither does the message of a footer rejected.
TEST(ReadZoneFile, DataUpToTheBoundIsReadAndNoFurther) {
    const std::size_t limit = support::zone_data_limit;
    const auto padded_version_1 = [&](std::size_t size) {
        data::Tzif zone = two_transitions('\0');
        zone.abbreviations.append(size - data::tzif(zone).size(), '\0');
        return data::tzif(zone);
    };
    // A footer of a long name and an offset, without a closing line feed.
    const auto long_footer = [&](std::size_t size) {
        data::Tzif zone = two_transitions('2');
        zone.tail = "\n";
        const std::size_t rest = size - data::tzif(zone).size();
        zone.tail += std::string(rest - 1, 'A') + "5";
        return data::tzif(zone);
    };
    data::Tzif rejected = two_transitions('2');
    rejected.tail = "\n" + std::string(3 * limit, '#');
    const struct {
        const char* what;
        std::string bytes;
        std::string failure;
    } rows[] = {
        {"version 1 at the bound", padded_version_1(limit), ""},
        {"version 1 past it", padded_version_1(limit + 1), values::too_large},
        {"footer ending at the bound", long_footer(limit), ""},
        {"footer past it", long_footer(limit + 1), values::too_large},
        {"footer rejected past it", data::tzif(rejected), values::too_large},
    };
    for (const auto& row : rows)
        EXPECT_EQ(values::zone_failure([&] { values::read_zone("Z", row.bytes); }), row.failure) << row.what;
}

TEST(ReadZoneFile, EarlyEndIsTheCause) {
    try {
        values::read_zone("Z", std::string("TZif2"));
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
        zone.types[1].abbreviation_index = 8;
        zone.leap_seconds = 2;
        const std::string bytes = data::tzif(zone);
        const std::size_t cut = version == '\0' ? bytes.size() - 3 : bytes.size() - zone.tail.size() - 3;
        try {
            values::read_zone("Z", bytes.substr(0, cut));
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

}  // namespace
