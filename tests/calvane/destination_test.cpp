/*
 * Checks how a target directory, a grouping mode and a date become a directory, and how an entry's
 * name is joined to it. The plain functions are tested first against literal paths; the stateful
 * Destinations object is then compared with them over a sequence of timestamps. There the order of
 * calls matters, since place sets what both getters return and an earlier day may still be
 * remembered.
 */
#include "calvane/destination.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using calvane::GroupingMode;
using calvane::Timestamp;
using support::CivilDate;

struct GroupingCase {
    const char* target;
    GroupingMode mode;
    CivilDate date;
    const char* directory;
};

// Months and days are written without leading zeros. A target that ends in a slash gets no second
// one, and an empty target gives a relative path.
const GroupingCase groupings[] = {
    {"/t", GroupingMode::year, {2009, 2, 13}, "/t/2009"},
    {"/t", GroupingMode::month, {2009, 2, 13}, "/t/2009/2"},
    {"/t", GroupingMode::day, {2009, 2, 13}, "/t/2009/2/13"},
    {"/t/", GroupingMode::day, {2009, 2, 13}, "/t/2009/2/13"},
    {"/", GroupingMode::year, {2009, 2, 13}, "/2009"},
    {"/", GroupingMode::month, {2009, 2, 13}, "/2009/2"},
    {"/t", GroupingMode::day, {1970, 1, 1}, "/t/1970/1/1"},
    {"/t", GroupingMode::day, {9999, 12, 31}, "/t/9999/12/31"},
    {"/t", GroupingMode::month, {2001, 9, 9}, "/t/2001/9"},
    {"", GroupingMode::day, {2009, 2, 13}, "2009/2/13"},
    {"/a/directory/name/longer/than/a/short/string",
     GroupingMode::day,
     {2009, 2, 13},
     "/a/directory/name/longer/than/a/short/string/2009/2/13"},
};

TEST(GroupingDirectory, Table) {
    for (const GroupingCase& row : groupings)
        EXPECT_EQ(calvane::grouping_directory(row.target, row.mode, row.date), row.directory) << row.directory;
}

TEST(GroupingDirectory, DayModeAtTheEdgesOfTheRange) {
    // The parsed values are dereferenced unchecked, so these names must be ones that carry a
    // timestamp. The last has 13 digits and is read as milliseconds, hence 9999999999 seconds and
    // a day in 2286.
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("0000000000_"))),
              "/t/1970/1/1");
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("253402300799_"))),
              "/t/9999/12/31");
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("9999999999999_"))),
              "/t/2286/11/20");
}

TEST(DestinationPath, KeepsTheNameUnchanged) {
    EXPECT_EQ(calvane::destination_path("/t/2009/2", "1234567890_a.jpg"), "/t/2009/2/1234567890_a.jpg");
    EXPECT_EQ(calvane::destination_path("/t/2009/2", "1234567890_"), "/t/2009/2/1234567890_");
    EXPECT_EQ(calvane::destination_path("/2009", "1234567890_a\n"), "/2009/1234567890_a\n");
}

// The walk's destinations agree with the plain functions for every entry,
// whether its day is new, was seen before, or shares its place in the
// table with another day (days 256 apart).
TEST(Destinations, AgreeWithTheGroupingDirectoryOfEachDate) {
    const Timestamp day = 86400;
    // The order is the test. The first three fall on one day and the fourth is the last second of
    // the day before; then a day 256 later is followed by a return to the first. The pairs around
    // 0 and 253402300799 repeat that return at both ends of the range.
    const Timestamp timestamps[] = {
        1234567890, 1234567890 + 60, 1234483200, 1234483199,   1234567890 + 256 * day,   1234567890,
        0,          256 * day,       0,          253402300799, 253402300799 - 256 * day, 253402300799,
        1000000000};
    for (const GroupingMode mode : {GroupingMode::year, GroupingMode::month, GroupingMode::day}) {
        calvane::Destinations destinations("/t", mode);
        for (const Timestamp timestamp : timestamps) {
            // Each name carries its own timestamp, so a name left over from the previous entry
            // would show.
            const std::string name = std::to_string(timestamp) + "_x";
            destinations.place(timestamp, name);
            const std::string grouping = calvane::grouping_directory("/t", mode, calvane::utc_date(timestamp));
            EXPECT_EQ(destinations.grouping_directory(), grouping) << timestamp;
            EXPECT_EQ(destinations.destination_path(), grouping + "/" + name) << timestamp;
        }
    }
}

// A date out of range fails that entry alone; the next one is placed as usual,
// also on the day the failed one would have shared a place with.
TEST(Destinations, ADateOutOfRangeFailsOnlyItsEntry) {
    calvane::Destinations destinations("/", GroupingMode::day);
    destinations.place(1234567890, "1234567890_a");
    // The first value is one second past the end of the year 9999.
    for (const Timestamp timestamp : {Timestamp{253402300800}, Timestamp{999999999999}}) {
        try {
            destinations.place(timestamp, "x");
            ADD_FAILURE() << "no error for " << timestamp;
        } catch (const support::InvalidTime& error) {
            EXPECT_EQ(error.message(), "Invalid time: seconds out of range");
        }
    }
    // The same day as before the failures but with a new name, so both the directory and the path
    // must come from this call.
    destinations.place(1234567890, "1234567890_b");
    EXPECT_EQ(destinations.grouping_directory(), "/2009/2/13");
    EXPECT_EQ(destinations.destination_path(), "/2009/2/13/1234567890_b");
    destinations.place(253402300799, "253402300799_");
    EXPECT_EQ(destinations.destination_path(), "/9999/12/31/253402300799_");
}

}  // namespace
