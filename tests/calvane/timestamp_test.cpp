/*
 * Checks the way from an entry's name to its dated place: the timestamp is read from the name,
 * turned into a UTC date, then into a grouping directory and a full path. The tables of good and
 * bad names are shared by parse_timestamp and by trial readings with and without the JIT, so a new
 * row tests all of them. Names without a timestamp give an empty result, while names that cannot
 * be read throw.
 */
#include "calvane/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "calvane/timestamp_testing.h"

namespace {

using calvane::GroupingMode;
using calvane::Timestamp;
using support::CivilDate;

struct NameCase {
    std::string name;
    std::optional<Timestamp> timestamp;
};

// A timestamp is 10 to 13 digits at the very start, with an underscore right behind them. Values
// from 1000000000000 up are milliseconds and lose their last three digits without rounding:
// 1234567890999 gives 1234567890. The value decides, not the digit count.
const NameCase names[] = {
    {"1234567890_a.jpg", 1234567890},
    {"1234567890_", 1234567890},
    {"1234567890__", 1234567890},
    {"1234567890_\n", 1234567890},
    {"0000000000_", 0},
    {"12345678901_x", 12345678901},
    {"999999999999_x", 999999999999},   // seconds, even though its date is out of range
    {"0999999999999_x", 999999999999},  // 13 digits below the threshold stay seconds
    {"1000000000000_x", 1000000000},
    {"1234567890123_x", 1234567890},
    {"1234567890999_x", 1234567890},
    {"9999999999999_x", 9999999999},
    {"253402300799_x", 253402300799},
    {"", std::nullopt},
    {"123456789_a", std::nullopt},
    {"12345678901234_a", std::nullopt},
    {"1234567890", std::nullopt},
    {"1234567890a", std::nullopt},
    {"1234567890-a", std::nullopt},
    {"a1234567890_", std::nullopt},
    {" 1234567890_", std::nullopt},
    {".1234567890_", std::nullopt},
    {"x\n1234567890_", std::nullopt},  // no multi-line mode
    {"notes.txt", std::nullopt},
};

TEST(ParseTimestamp, TableOfNames) {
    for (const NameCase& row : names) EXPECT_EQ(calvane::parse_timestamp(row.name), row.timestamp) << row.name;
}

struct BadName {
    std::string name;
    std::string message;
};

// The first four names hold digits from other scripts: they match as digits but fail as a number.
// Length is counted in characters, so nine ASCII digits and four fullwidth ones make 13 although
// they take 21 bytes. The other four are invalid UTF-8 and fail whether or not they start with a
// timestamp.
const BadName bad_names[] = {
    {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\xef\xbc\x98\xef\xbc\x99"
     "\xef\xbc\x90_x",
     "Invalid Int64: \"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\xef\xbc"
     "\x98\xef\xbc\x99\xef\xbc\x90\""},  // fullwidth
    {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660_",
     "Invalid Int64: \"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\""},  // Arabic-Indic
    {"123456789\xef\xbc\x91_", "Invalid Int64: \"123456789\xef\xbc\x91\""},
    {"123456789\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94_",
     "Invalid Int64: \"123456789\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\""},
    {"\xff", "Regex match error: UTF-8 error: illegal byte (0xfe or 0xff)"},
    {"notes\x80.txt", "Regex match error: UTF-8 error: isolated byte with 0x80 bit set"},
    {"1234567890_a\xe2\x82", "Regex match error: UTF-8 error: 1 byte missing at end"},
    {"1234567890_\xe2\x82z", "Regex match error: UTF-8 error: byte 3 top bits not 0x80"},
};

// Reads every bad name with `read`, which must fail with the row's message.
void expect_bad_names_fail(const std::function<void(const std::string&)>& read) {
    for (const BadName& row : bad_names) {
        try {
            read(row.name);
            // Reached only if the read did not throw. The failure is recorded and the loop goes
            // on, so one run reports each bad name that was accepted.
            ADD_FAILURE() << "no error for " << row.name;
        } catch (const calvane::InvalidEntryName& error) {
            EXPECT_EQ(error.message(), row.message);
        }
    }
}

TEST(ParseTimestamp, UnreadableNamesFailTheirEntry) {
    expect_bad_names_fail([](const std::string& name) { calvane::parse_timestamp(name); });
}

TEST(ParseTimestamp, EveryOtherByteOfTheNameIsCheckedToo) {
    // Invalid UTF-8 after the timestamp is found all the same.
    EXPECT_THROW(calvane::parse_timestamp("1234567890_\xc0\xaf"), calvane::InvalidEntryName);
    // These bytes would encode U+D800, a surrogate, which UTF-8 does not allow.
    EXPECT_THROW(calvane::parse_timestamp("x\xed\xa0\x80"), calvane::InvalidEntryName);
    // These would encode U+110000, one past the last code point.
    EXPECT_THROW(calvane::parse_timestamp("x\xf4\x90\x80\x80"), calvane::InvalidEntryName);
}

using calvane::detail::JitStack;
using calvane::detail::TrialReading;

// Reads both tables of names with a pattern of its own and checks the same
// results as parse_timestamp's; `check` looks at what each reading used.
template <typename Check>
void expect_tables_read_alike(bool use_jit, JitStack jit_stack, Check check) {
    for (const NameCase& row : names) {
        const TrialReading reading = calvane::detail::read_with_own_pattern(row.name, use_jit, jit_stack);
        EXPECT_EQ(reading.timestamp, row.timestamp) << row.name;
        // The check runs for readable names only; a bad name throws, so it leaves no reading to
        // look at.
        check(reading, row.name);
    }
    expect_bad_names_fail(
        [&](const std::string& name) { calvane::detail::read_with_own_pattern(name, use_jit, jit_stack); });
}

// The name does not matter here: the reading is made only to learn whether its pattern was
// compiled by the JIT.
bool platform_has_jit() { return calvane::detail::read_with_own_pattern("", true).jit_compiled; }

// Where the platform has no JIT the pattern is matched without it, in the
// same way, and no JIT stack is asked for: a library without JIT cannot make
// one, so asking would end every run.
TEST(ParseTimestamp, WithoutTheJitNamesReadTheSame) {
    // A stack is allowed here, yet none may be made, which shows that turning the JIT off also
    // skips the request for one.
    expect_tables_read_alike(false, JitStack::made, [](const TrialReading& reading, const std::string& name) {
        EXPECT_FALSE(reading.jit_compiled) << name;
        EXPECT_FALSE(reading.jit_stack_made) << name;
    });
}

TEST(ParseTimestamp, WithTheJitTheMatchGetsItsStack) {
    const TrialReading reading = calvane::detail::read_with_own_pattern("1234567890_", true);
    // Without a JIT the checks on the stack below could not hold, so the test is skipped instead
    // of failed.
    if (!reading.jit_compiled) GTEST_SKIP() << "no JIT on this platform";
    EXPECT_EQ(reading.timestamp, 1234567890);
    EXPECT_TRUE(reading.jit_stack_made);
    EXPECT_TRUE(reading.match_context_made);
}

// A JIT stack that cannot be made is no error: the JIT matches without one
// (no match context), with the same results, names that fail included.
TEST(ParseTimestamp, WithoutAJitStackNamesReadTheSame) {
    if (!platform_has_jit()) GTEST_SKIP() << "no JIT on this platform";
    expect_tables_read_alike(true, JitStack::refused, [](const TrialReading& reading, const std::string& name) {
        EXPECT_TRUE(reading.jit_compiled) << name;
        EXPECT_FALSE(reading.jit_stack_made) << name;
        EXPECT_FALSE(reading.match_context_made) << name;
    });
}

struct DateCase {
    Timestamp timestamp;
    CivilDate date;
};

// Pairs of neighbouring seconds pin the day boundary: 86399 is still January 1 and 86400 is
// January 2. The year 2000 has a February 29, while in 2100 the second after February 28 is
// already March 1. The last row is the final second of the year 9999.
const DateCase dates[] = {
    {0, {1970, 1, 1}},
    {86399, {1970, 1, 1}},
    {86400, {1970, 1, 2}},
    {1000000000, {2001, 9, 9}},
    {1234567890, {2009, 2, 13}},
    {951782400, {2000, 2, 29}},
    {951868800, {2000, 3, 1}},
    {4107542399, {2100, 2, 28}},
    {4107542400, {2100, 3, 1}},
    {9999999999, {2286, 11, 20}},
    {253402300799, {9999, 12, 31}},
};

TEST(UtcDate, Table) {
    for (const DateCase& row : dates) EXPECT_EQ(calvane::utc_date(row.timestamp), row.date) << row.timestamp;
}

TEST(UtcDate, AfterTheLastSecondOf9999IsInvalid) {
    // The first value is one second past the last valid one. The second can come from a name,
    // since parse_timestamp accepts "999999999999_x", so the range is enforced here and not while
    // reading.
    for (const Timestamp timestamp : {Timestamp{253402300800}, Timestamp{999999999999}, INT64_MAX}) {
        try {
            calvane::utc_date(timestamp);
            ADD_FAILURE() << "no error for " << timestamp;
        } catch (const support::InvalidTime& error) {
            EXPECT_EQ(error.message(), "Invalid time: seconds out of range");
        }
    }
}

TEST(UtcDate, TimeZoneHasNoSay) {
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    // This instant is 23:31:30 UTC. Kiritimati is 14 hours ahead, so a date taken in local time
    // would be February 14.
    EXPECT_EQ(calvane::utc_date(1234567890), (CivilDate{2009, 2, 13}));
    EXPECT_EQ(calvane::utc_date(1234483200), (CivilDate{2009, 2, 13}));  // midnight UTC
    ::unsetenv("TZ");
}

struct GroupingCase {
    const char* target;
    GroupingMode mode;
    CivilDate date;
    const char* directory;
};

// Each mode adds one more level, and months and days have no leading zero: "2009/2", not
// "2009/02". A target ending in a slash gets no second one, and an empty target gives a relative
// path.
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
    // Runs the steps as a chain. Each name must hold a timestamp, because the result is
    // dereferenced without a test.
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("0000000000_"))),
              "/t/1970/1/1");
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("253402300799_"))),
              "/t/9999/12/31");
    // Thirteen nines are milliseconds: they become 9999999999 seconds, which falls in 2286 and so
    // inside the valid range.
    EXPECT_EQ(calvane::grouping_directory("/t", GroupingMode::day,
                                          calvane::utc_date(*calvane::parse_timestamp("9999999999999_"))),
              "/t/2286/11/20");
}

TEST(DestinationPath, KeepsTheNameUnchanged) {
    EXPECT_EQ(calvane::destination_path("/t/2009/2", "1234567890_a.jpg"), "/t/2009/2/1234567890_a.jpg");
    EXPECT_EQ(calvane::destination_path("/t/2009/2", "1234567890_"), "/t/2009/2/1234567890_");
    // Even a trailing newline is part of the name and must survive, or the path would name a
    // different entry.
    EXPECT_EQ(calvane::destination_path("/2009", "1234567890_a\n"), "/2009/1234567890_a\n");
}

}  // namespace
