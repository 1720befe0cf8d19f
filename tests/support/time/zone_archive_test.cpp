/*
 * Checks how a named member of a ZIP archive becomes a time zone, whether the archive is given by
 * path or as a stream in memory. A lookup ends in one of three ways, which the tests tell apart: a
 * zone, an empty optional when the search finds no such member, or an exception when the archive
 * or member is unusable. Some archives are damaged after being built, at positions that follow
 * from the ZIP record layout.
 */
#include "support/time/zone_archive.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/time/byte_stream_testing.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"
#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_values.h"

namespace {

using support::TimeZone;
namespace data = fixtures::zone_data;
namespace values = fixtures::zone_values;

// An archive file holding `bytes`, in a scratch directory removed with it.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) { fixtures::write_file(path_, bytes); }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before path_, which is built from it: members are initialised in this
    // order, ahead of the constructor body that writes the file.
    fixtures::TempDir directory_;
    std::string path_ = directory_ / "a.zip";
};

TEST(ReadZoneArchive, FindsAStoredMember) {
    // The wanted member comes second, so the search has to get past another entry. Rule texts
    // count offsets west of UTC as positive, hence -3:30 for 3 * 3600 + 30 * 60 = 12600 seconds
    // east.
    const std::string archive =
        data::zip({{"Etc/Other", "not zone data"}, {"Test/Zone", data::fixed_zone(12600, "+0330", "<+0330>-3:30")}});
    const TempFile file(archive);
    const std::optional<TimeZone> zone = support::read_zone_archive("Test/Zone", file.path());
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->name(), "Test/Zone");
    EXPECT_EQ(support::zone_type_at(*zone, 0).utc_offset, 12600);
}

TEST(ReadZoneArchive, MissingMemberIsNone) {
    const TempFile file(data::zip({{"Test/Zone", data::fixed_zone(0, "UTC", "UTC0")}}));
    // One name is a letter short and the other a letter long, so matching by prefix in either
    // direction would show.
    EXPECT_FALSE(support::read_zone_archive("Test/Zon", file.path()));
    EXPECT_FALSE(support::read_zone_archive("Test/Zone2", file.path()));
    const TempFile empty(data::zip({}));
    EXPECT_FALSE(support::read_zone_archive("Test/Zone", empty.path()));
}

TEST(ReadZoneArchive, EntryWithoutSignatureEndsTheSearch) {
    std::string archive = data::zip({{"A", "x"}, {"Test/Zone", data::fixed_zone(0, "UTC", "UTC0")}});
    // The first match is the directory entry of A; searching again four bytes later gives that of
    // Test/Zone. Local headers carry a different signature and can't match.
    const std::size_t second_entry = archive.find(std::string("PK\x01\x02", 4), archive.find("PK\x01\x02") + 4);
    archive[second_entry] = 'Q';
    support::MemoryStream stream(archive, "a.zip");
    EXPECT_FALSE(support::read_zone_archive("Test/Zone", stream, "a.zip"));
}

// Gives "kind: message" for a support::Error and an empty text when nothing is thrown. A member
// that isn't found also gives the empty text, so the "stored" row shows only that no error is
// raised.
std::string archive_error(const std::string& archive, const std::string& name = "Test/Zone") {
    support::MemoryStream stream(archive, "/z/a.zip");
    try {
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
    // With no comment, the archive ends in a four-byte little-endian directory offset and a
    // two-byte comment length, so size - 3 is the offset's highest byte.
    far_directory[good.size() - 3] = '\x7f';  // directory offset beyond the end
    struct Row {
        std::string what, archive, error;
    };
    // An end record without a comment takes 22 bytes. A comment moves it away from that distance
    // to the end, and an archive cut to 21 bytes is one too short to seek back that far.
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
        {"member not zone data", data::zip({{"Test/Zone", "TZif"}}),
         "InvalidZoneData: Malformed time zone information"},
    };
    for (const Row& row : rows) EXPECT_EQ(archive_error(row.archive), row.error) << row.what;
}

// A member is refused by its recorded size, before anything of it is read:
// even one whose zone data would end within the bound.
TEST(ReadZoneArchive, MemberLargerThanTheBoundIsInvalid) {
    const std::string zone = data::fixed_zone(7200, "TWO", "TWO-2");
    const std::size_t limit = support::zone_data_limit;
    // Padding brings the member to exactly the limit, which is still accepted; the next line goes
    // one byte over. The zone must be no larger than the limit, or the unsigned subtraction would
    // wrap.
    const std::string at = data::zip({{"Test/Zone", zone + std::string(limit - zone.size(), 'x')}});
    const std::string past = data::zip({{"Test/Zone", zone + std::string(limit - zone.size() + 1, 'x')}});
    support::MemoryStream at_stream(at, "a.zip"), past_stream(past, "a.zip");
    EXPECT_TRUE(support::read_zone_archive("Test/Zone", at_stream, "a.zip"));
    EXPECT_EQ(values::zone_failure([&] { support::read_zone_archive("Test/Zone", past_stream, "a.zip"); }),
              values::too_large);
}

// The central directory is read up to the bound: a member listed after
// entries that fill it is never reached.
TEST(ReadZoneArchive, DirectoryIsReadUpToTheBound) {
    const std::string zone = data::fixed_zone(7200, "TWO", "TWO-2");
    std::vector<data::Member> members;
    // Twenty names of 60000 bytes, from 'a' to 't', put 1,200,000 bytes of directory before the
    // last entry. Each name still fits the 16-bit length field of ZIP.
    for (char letter = 'a'; letter < 'a' + 20; ++letter) members.push_back({std::string(60000, letter), ""});
    members.push_back({"Test/Zone", zone});
    const std::string member_last = data::zip(members);
    // Brings the last member to the front, so both archives hold the same entries in a different
    // order: a directory over the bound is no error if the member is found early.
    std::rotate(members.begin(), members.end() - 1, members.end());
    const std::string member_first = data::zip(members);
    support::MemoryStream last_stream(member_last, "a.zip"), first_stream(member_first, "a.zip");
    EXPECT_EQ(values::zone_failure([&] { support::read_zone_archive("Test/Zone", last_stream, "a.zip"); }),
              values::too_large);
    EXPECT_TRUE(support::read_zone_archive("Test/Zone", first_stream, "a.zip"));
}

TEST(ReadZoneArchive, ShortArchiveFileCannotBePositioned) {
    const TempFile file("PK\x05\x06");
    EXPECT_EQ(fixtures::raised_by([&] { support::read_zone_archive("Test/Zone", file.path()); }).message,
              "Unable to seek (" + file.path() + "): Invalid argument");
}

TEST(ReadZoneArchive, MissingArchiveIsAFileError) {
    EXPECT_THROW(support::read_zone_archive("Test/Zone", "/nonexistent/a.zip"), support::FileError);
}

}  // namespace
