#include "calvane/timestamp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using calvane::Timestamp;
using support::CivilDate;

struct NameCase {
    std::string name;
    std::optional<Timestamp> timestamp;
};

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
    {"1234567890_\xc3\xa9t\xc3\xa9.jpg", 1234567890},  // valid UTF-8 beyond ASCII
    {"\xc3\xa9t\xc3\xa9", std::nullopt},
};

TEST(ParseTimestamp, TableOfNames) {
    for (const NameCase& row : names) EXPECT_EQ(calvane::parse_timestamp(row.name), row.timestamp) << row.name;
}

struct BadName {
    std::string name;
    std::string message;
};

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
    {"1234567\x80", "Regex match error: UTF-8 error: isolated byte with 0x80 bit set"},   // last of eight bytes
    {"12345678\x80", "Regex match error: UTF-8 error: isolated byte with 0x80 bit set"},  // first after them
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

using calvane::TimestampReader;

// A JIT stack that cannot be made, as on a system out of memory.
TimestampReader::JitStack* no_jit_stack() { return nullptr; }

// Reads both tables of names with `reader` and checks the same results as
// parse_timestamp's.
void expect_tables_read_alike(TimestampReader& reader) {
    for (const NameCase& row : names) EXPECT_EQ(reader.read(row.name), row.timestamp) << row.name;
    expect_bad_names_fail([&](const std::string& name) { reader.read(name); });
}

bool platform_has_jit() { return TimestampReader().jit_compiled(); }

// Where the platform has no JIT the pattern is matched without it, in the
// same way, and no JIT stack is asked for: a library without JIT cannot make
// one, so asking would end every run.
TEST(TimestampReader, WithoutTheJitNamesReadTheSame) {
    TimestampReader reader(TimestampReader::Jit::off);
    EXPECT_FALSE(reader.jit_compiled());
    EXPECT_FALSE(reader.jit_stack_made());
    EXPECT_FALSE(reader.match_context_made());
    expect_tables_read_alike(reader);
}

TEST(TimestampReader, WithTheJitTheMatchGetsItsStack) {
    TimestampReader reader;
    if (!reader.jit_compiled()) GTEST_SKIP() << "no JIT on this platform";
    EXPECT_TRUE(reader.jit_stack_made());
    EXPECT_TRUE(reader.match_context_made());
    expect_tables_read_alike(reader);
}

// A JIT stack that cannot be made is no error: the JIT matches without one
// (no match context), with the same results, names that fail included.
TEST(TimestampReader, WithoutAJitStackNamesReadTheSame) {
    if (!platform_has_jit()) GTEST_SKIP() << "no JIT on this platform";
    TimestampReader reader(TimestampReader::Jit::where_available, no_jit_stack);
    EXPECT_TRUE(reader.jit_compiled());
    EXPECT_FALSE(reader.jit_stack_made());
    EXPECT_FALSE(reader.match_context_made());
    expect_tables_read_alike(reader);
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

}  // namespace
