#include "support/time/local_zone.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/time/tzif_reader.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_sources.h"
#include "tests/fixtures/zone_values.h"

namespace {

using support::ZoneReference;
namespace data = fixtures::zone_data;
namespace values = fixtures::zone_values;

// load_local_zone reads the environment: each test sets TZ and ZONEINFO (at
// the fixture's zone data, mostly) and puts them back afterwards.
class LoadLocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        saved_tz_ = saved("TZ");
        saved_zoneinfo_ = saved("ZONEINFO");
    }
    void TearDown() override {
        restore("TZ", saved_tz_);
        restore("ZONEINFO", saved_zoneinfo_);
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
    void set(const char* tz, const std::optional<std::string>& zoneinfo = std::nullopt) {
        ::setenv("TZ", tz, 1);
        restore("ZONEINFO", zoneinfo);
    }
    std::string path(const std::string& name) const { return zones_ / name; }
    // What the lookup raises, as zone_values::zone_failure gives it.
    static std::string zone_failure() { return values::zone_failure(support::load_local_zone); }

    const fixtures::ZoneSources zones_;
    std::optional<std::string> saved_tz_, saved_zoneinfo_;
};

TEST_F(LoadLocalZone, UtcNamesAndColonGiveTheBuiltInZone) {
    for (const char* tz : {"", "UTC", "Etc/UTC", ":Asia/Tokyo", ":"}) {
        set(tz, path(""));
        // Compares the references, so the very object that utc_zone returns is required.
        // ":Asia/Tokyo" gives it too, although the directory has an Asia/Tokyo: the colon is not
        // stripped.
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
    // An archive that does not exist is no error; the search goes on in the zone directories.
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

// A zone file is refused by its size, before anything of it is read: even
// one whose zone data would end within the bound.
TEST_F(LoadLocalZone, ZoneFileLargerThanTheBoundIsInvalid) {
    const std::string zone = data::fixed_zone(3600, "ONE", "ONE-1");
    const std::size_t limit = support::zone_data_limit;
    fixtures::write_file(path("At"), zone + std::string(limit - zone.size(), 'x'));
    fixtures::write_file(path("Past"), zone + std::string(limit - zone.size() + 1, 'x'));
    set("At", path(""));
    EXPECT_EQ(support::zone_type_at(*support::load_local_zone(), 0).abbreviation, "ONE");
    set("Past", path(""));
    EXPECT_EQ(zone_failure(), values::too_large);
}

TEST_F(LoadLocalZone, InvalidDataFoundByNameEndsTheRun) {
    set("Broken", path(""));
    EXPECT_THROW(support::load_local_zone(), support::InvalidZoneData);
    set("Sub", path(""));
    // Caught by hand to look at the message and the cause, which EXPECT_THROW does not expose.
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

// Neither a file nor a directory: never opened, since opening or reading a
// FIFO, a pipe or a terminal could wait for good, and a socket cannot be
// opened at all.
TEST_F(LoadLocalZone, EntryThatIsNoFileIsInvalidZoneData) {
    ASSERT_EQ(::mkfifo(path("Fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(path("fifo.zip").c_str(), 0644), 0);
    int pipe_ends[2];  // the write end stays open: a read would wait
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Granted and unlocked below so that opening the terminal would succeed: a lookup that went on
    // to read it could then wait.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminal_path = ::ptsname(terminal);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and the copy leaves the last byte alone, so the path ends in a null
    // byte.
    path("Socket").copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string pipe_name = std::to_string(pipe_ends[0]);
    // tz and zoneinfo steer the lookup, path is the one the error must name. For a terminal
    // /dev/pts/3 the row asks for "3" under /dev/pts; for fifo.zip the archive is named, not the
    // zone asked for inside it.
    const struct {
        std::string tz, zoneinfo, path;
    } rows[] = {
        {"Fifo", path(""), path("Fifo")},
        {"Test/Zone", path("fifo.zip"), path("fifo.zip")},
        {pipe_name, "/proc/self/fd", "/proc/self/fd/" + pipe_name},
        {terminal_path.substr(terminal_path.rfind('/') + 1), "/dev/pts", terminal_path},
        {"null", "/dev", "/dev/null"},
        {"Socket", path(""), path("Socket")},
    };
    for (const auto& row : rows) {
        set(row.tz.c_str(), row.zoneinfo);
        EXPECT_EQ(zone_failure(), "Malformed time zone information / read (" + row.path + "): Not a regular file")
            << row.tz;
    }
    // Kept open until now: the entries under /proc/self/fd and /dev/pts would vanish with their
    // descriptors.
    for (const int descriptor : {pipe_ends[0], pipe_ends[1], terminal, listener}) ::close(descriptor);
}

}  // namespace
