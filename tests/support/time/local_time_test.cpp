#include "support/time/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "support/time/calendar.h"
#include "tests/fixtures/zone_data.h"

namespace {

using support::Time;
using support::TimeZone;
using support::ZoneReference;
namespace data = fixtures::zone_data;

std::int64_t calendar_seconds(std::int64_t year, int month, int day, int hour = 0, int minute = 0) {
    return data::unix_time(year, month, day, hour, minute) + support::unix_epoch_on_calendar;
}

ZoneReference fixed_offset_zone(std::int32_t utc_offset, const std::string& name = "Local") {
    return std::make_shared<const TimeZone>(name, std::vector<support::LocalTimeType>{{"X", utc_offset, false}},
                                            std::vector<support::Transition>{}, std::nullopt);
}

std::string formatted(const Time& time) {
    std::string text = "[";  // what the sink held before stays
    support::format_time(time, text);
    return text;
}

TEST(FormatOffset, TableOfOffsets) {
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "+00:00"},          {-18000, "-05:00"},     {-12600, "-03:30"},   {19800, "+05:30"},
        {1172, "+00:19:32"},    {-2670, "-00:44:30"},   {89999, "+24:59:59"}, {360000, "+100:00"},
        {-1, "-00:00:01"},      {std::numeric_limits<std::int32_t>::min(), "-596523:14:08"},
    };
    for (const auto& [offset, text] : rows) {
        std::string sink;
        support::format_offset(offset, sink);
        EXPECT_EQ(sink, text) << offset;
    }
}

TEST(FormatTime, UtcZoneEndsWithUtc) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13, 23, 31) + 30, 5, support::utc_zone())),
              "[2009-02-13 23:31:30 UTC");
}

TEST(FormatTime, ZoneEqualToUtcEndsWithUtc) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, fixed_offset_zone(0, "UTC"))),
              "[2009-02-13 00:00:00 +00:00");  // other types: not the UTC zone
    const ZoneReference same = std::make_shared<const TimeZone>(*support::utc_zone());
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, same)), "[2009-02-13 00:00:00 UTC");
}

TEST(FormatTime, ZoneDataWithOffsetZeroShowsTheOffset) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2009, 2, 13), 0, fixed_offset_zone(0))), "[2009-02-13 00:00:00 +00:00");
}

TEST(FormatTime, WallClockCrossesIntoTheNextYear) {
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 12, 31, 23, 30), 0, fixed_offset_zone(7200))),
              "[2022-01-01 01:30:00 +02:00");
    EXPECT_EQ(formatted(Time(calendar_seconds(2022, 1, 1, 0, 30), 0, fixed_offset_zone(-3600))),
              "[2021-12-31 23:30:00 -01:00");
}

TEST(FormatTime, SmallYearsHaveFourDigits) {
    EXPECT_EQ(formatted(Time(calendar_seconds(999, 7, 4, 1, 2) + 3, 0, support::utc_zone())), "[0999-07-04 01:02:03 UTC");
    EXPECT_EQ(formatted(Time(0, 0, support::utc_zone())), "[0001-01-01 00:00:00 UTC");
    EXPECT_EQ(formatted(Time(support::last_calendar_second, 999999999, support::utc_zone())),
              "[9999-12-31 23:59:59 UTC");
}

TEST(FormatTime, OffsetFollowsTheZoneRule) {
    std::vector<support::LocalTimeType> types;
    const std::optional<support::ZoneRule> rule = support::parse_zone_rule("EST5EDT,M3.2.0,M11.1.0", types, true);
    ASSERT_TRUE(rule);
    const ZoneReference zone = std::make_shared<const TimeZone>("Local", types, std::vector<support::Transition>{}, rule);
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 7, 1, 12), 0, zone)), "[2021-07-01 08:00:00 -04:00");
    EXPECT_EQ(formatted(Time(calendar_seconds(2021, 12, 1, 12), 0, zone)), "[2021-12-01 07:00:00 -05:00");
}

void expect_invalid_time(std::int64_t seconds, std::int32_t nanoseconds, const ZoneReference& zone,
                         const std::string& message) {
    try {
        Time time(seconds, nanoseconds, zone);
        ADD_FAILURE() << "made a time of " << seconds << " s " << nanoseconds << " ns";
    } catch (const support::InvalidTime& error) {
        EXPECT_EQ(error.message(), message) << seconds << " s " << nanoseconds << " ns";
    }
}

TEST(Time, WallClockAndNanosecondsMustBeInRange) {
    const std::string seconds = "Invalid time: seconds out of range";
    const std::string nanoseconds = "Invalid time: nanoseconds out of range";
    expect_invalid_time(-1, 0, support::utc_zone(), seconds);
    expect_invalid_time(support::last_calendar_second + 1, 0, support::utc_zone(), seconds);
    expect_invalid_time(0, 0, fixed_offset_zone(-1), seconds);
    expect_invalid_time(support::last_calendar_second, 0, fixed_offset_zone(1), seconds);
    expect_invalid_time(std::numeric_limits<std::int64_t>::min(), 0, support::utc_zone(), seconds);
    expect_invalid_time(std::numeric_limits<std::int64_t>::max(), 0, fixed_offset_zone(3600), seconds);
    expect_invalid_time(0, -1, support::utc_zone(), nanoseconds);
    expect_invalid_time(0, 1000000000, support::utc_zone(), nanoseconds);
    EXPECT_NO_THROW(Time(3600, 0, fixed_offset_zone(-3600)));
}

// load_local_zone reads the environment: each test sets TZ and ZONEINFO and
// puts them back afterwards.
class LoadLocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        saved_tz_ = saved("TZ");
        saved_zoneinfo_ = saved("ZONEINFO");
        directory_ = std::filesystem::temp_directory_path() / ("local_time_test." + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_ / "Test");
        write(directory_ / "Test" / "Zone", data::fixed_zone(-12600, "-0330", "<-0330>3:30"));
        write(directory_ / "Asia" / "Tokyo", data::fixed_zone(3600, "ONE", "ONE-1"));
        write(directory_ / "Broken", "TZif2");
        std::filesystem::create_directories(directory_ / "Sub");
        write(directory_ / "zones.zip", data::zip({{"Test/Zone", data::fixed_zone(7200, "TWO", "TWO-2")}}));
    }
    void TearDown() override {
        restore("TZ", saved_tz_);
        restore("ZONEINFO", saved_zoneinfo_);
        std::filesystem::remove_all(directory_);
    }

    static std::optional<std::string> saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void set(const char* tz, const std::optional<std::string>& zoneinfo = std::nullopt) {
        ::setenv("TZ", tz, 1);
        restore("ZONEINFO", zoneinfo);
    }
    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    std::filesystem::path directory_;
    std::optional<std::string> saved_tz_, saved_zoneinfo_;
};

TEST_F(LoadLocalZone, UtcNamesAndColonGiveTheBuiltInZone) {
    for (const char* tz : {"", "UTC", "Etc/UTC", ":Asia/Tokyo", ":"}) {
        set(tz, path(""));
        EXPECT_EQ(support::load_local_zone(), support::utc_zone()) << tz;
    }
}

TEST_F(LoadLocalZone, RuleComesBeforeZoneNames) {
    set("UTC0", path(""));
    const ZoneReference zone = support::load_local_zone();
    EXPECT_EQ(zone->name(), "Local");
    EXPECT_TRUE(zone->rule());
    EXPECT_EQ(support::zone_type_at(*zone, 0).utc_offset, 0);
    EXPECT_NE(*zone, *support::utc_zone());
}

TEST_F(LoadLocalZone, ZoneinfoDirectoryComesBeforeTheZoneDirectories) {
    set("Asia/Tokyo", path(""));
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 0).abbreviation, "ONE");
    set("Asia/Tokyo");
    const ZoneReference zone = support::load_local_zone();
    EXPECT_EQ(zone->name(), "Asia/Tokyo");
    EXPECT_EQ(support::zone_type_at(*zone, 1600000000).utc_offset, 32400);
}

TEST_F(LoadLocalZone, ZoneinfoArchive) {
    set("Test/Zone", path("zones.zip"));
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 0).abbreviation, "TWO");
    set("Asia/Tokyo", path("zones.zip"));  // not in the archive: the zone directories
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 1600000000).utc_offset, 32400);
    set("Asia/Tokyo", path("missing.zip"));
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 1600000000).utc_offset, 32400);
}

TEST_F(LoadLocalZone, NameFoundNowhereIsUtc) {
    set("No/Such/Zone", path(""));
    EXPECT_EQ(support::load_local_zone(), support::utc_zone());
    set("EST5EDT4");  // daylight saving without rules: a name, and none such
    EXPECT_EQ(support::load_local_zone(), support::utc_zone());
    set("/etc/localtime");  // joined below each zone directory
    EXPECT_EQ(support::load_local_zone(), support::utc_zone());
}

TEST_F(LoadLocalZone, InvalidDataFoundByNameEndsTheRun) {
    set("Broken", path(""));
    EXPECT_THROW(support::load_local_zone(), support::InvalidZoneData);
    set("Sub", path(""));
    try {
        support::load_local_zone();
        FAIL() << "read a directory";
    } catch (const support::InvalidZoneData& error) {
        EXPECT_EQ(error.message(), "Malformed time zone information");
        EXPECT_TRUE(error.cause());
    }
    set("Asia", "/usr/share/zoneinfo");  // a directory under ZONEINFO
    EXPECT_THROW(support::load_local_zone(), support::InvalidZoneData);
    set("Asia");  // the same in a zone directory is passed over
    EXPECT_EQ(support::load_local_zone(), support::utc_zone());
}

}  // namespace
