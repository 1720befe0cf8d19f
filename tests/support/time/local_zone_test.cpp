#include "support/time/local_zone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/time/time_zone_testing.h"
#include "tests/fixtures/zone_data.h"

namespace {

using support::ZoneReference;
namespace data = fixtures::zone_data;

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
    EXPECT_EQ(support::TimeZoneTesting::name(*zone), "Local");
    EXPECT_TRUE(support::TimeZoneTesting::rule(*zone));
    EXPECT_EQ(support::zone_type_at(*zone, 0).utc_offset, 0);
    EXPECT_NE(*zone, *support::utc_zone());
}

TEST_F(LoadLocalZone, ZoneinfoDirectoryComesBeforeTheZoneDirectories) {
    set("Asia/Tokyo", path(""));
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 0).abbreviation, "ONE");
    set("Asia/Tokyo");
    const ZoneReference zone = support::load_local_zone();
    EXPECT_EQ(support::TimeZoneTesting::name(*zone), "Asia/Tokyo");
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
