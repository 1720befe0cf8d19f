/*
 * Checks the reading of POSIX-style time zone rules such as "EST5EDT,M3.2.0,M11.1.0" and the
 * answers they give for instants. Parsing adds the local time types it needs to a list owned by
 * the caller and returns a rule that refers to them by index, so later queries take the same list
 * along with the rule. Tables cover accepted and rejected texts and known instants; a sweep over
 * two centuries and random edits of valid rules then test properties that hold for any rule.
 */
#include "support/time/zone_rule.h"

#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/zone_values.h"

namespace {

using fixtures::zone_values::unix_time;
using support::LocalTimeType;

// One text that must parse. The extended flag allows change times with a sign and up to 167 hours,
// where the plain form stops at 24 and takes no sign.
struct Accepted {
    const char* text;
    bool extended;
    std::vector<LocalTimeType> types;  // the list after reading
    bool one_type;
};

// Offsets in the text count west of UTC, so EST5 gives -5 * 3600 = -18000 and LMT-0:19:32 gives 19
// * 60 + 32 = 1172. Daylight time without an offset is one hour ahead of standard: EDT is -18000 +
// 3600 = -14400. In the all-year form, J365/25 is 25:00 daylight time on December 31, which is
// 24:00 standard time, just when the next year's daylight time starts. With J365/24 one hour of
// standard time remains, so both types are kept.
const std::vector<Accepted> accepted = {
    {"EST5", false, {{"EST", -18000, false}}, true},
    {"UTC0", false, {{"UTC", 0, false}}, true},
    {"EST+5", false, {{"EST", -18000, false}}, true},
    {"IST-5:30", false, {{"IST", 19800, false}}, true},
    {"<+0530>-5:30", false, {{"+0530", 19800, false}}, true},
    {"<-03>3", false, {{"-03", -10800, false}}, true},
    {"<UTC>0", false, {{"UTC", 0, false}}, true},
    {"LMT-0:19:32", false, {{"LMT", 1172, false}}, true},
    {"ABC000000000000005", false, {{"ABC", -18000, false}}, true},
    {"ABC24", false, {{"ABC", -86400, false}}, true},
    {"ABC-24:59:59", false, {{"ABC", 89999, false}}, true},
    {"EST5EDT,M3.2.0,M11.1.0", false, {{"EST", -18000, false}, {"EDT", -14400, true}}, false},
    {"EST5EDT4,M3.2.0/2,M11.1.0/2:00:00", false, {{"EST", -18000, false}, {"EDT", -14400, true}}, false},
    {"CET-1CEST,M3.5.0,M10.5.0/3", false, {{"CET", 3600, false}, {"CEST", 7200, true}}, false},
    {"<+10>-10<+11>-11,J1,J365/24", false, {{"+10", 36000, false}, {"+11", 39600, true}}, false},
    {"AAA0BBB,0,365", false, {{"AAA", 0, false}, {"BBB", 3600, true}}, false},
    {"AAA0BBB,J60/0,J61/0", false, {{"AAA", 0, false}, {"BBB", 3600, true}}, false},
    {"AAA3BBB,M3.2.0/-2,M11.1.0/167", true, {{"AAA", -10800, false}, {"BBB", -7200, true}}, false},
    {"AAA3BBB,M3.2.0/+1:30,M11.1.0/-167:59:59", true, {{"AAA", -10800, false}, {"BBB", -7200, true}}, false},
    // Daylight saving all year: only the daylight type.
    {"EST5EDT,0/0,J365/25", true, {{"EDT", -14400, true}}, true},
    {"<-03>3<-02>,J1/0,J365/25", true, {{"-02", -7200, true}}, true},
    // Close to that, but not the all-year form: both types.
    {"EST5EDT,0/0,J365/24", true, {{"EST", -18000, false}, {"EDT", -14400, true}}, false},
};

TEST(ParseZoneRule, AcceptedTexts) {
    for (const Accepted& row : accepted) {
        std::vector<LocalTimeType> types;
        const std::optional<support::ZoneRule> rule = support::parse_zone_rule(row.text, types, row.extended);
        ASSERT_TRUE(rule) << row.text;
        EXPECT_EQ(types, row.types) << row.text;
        EXPECT_EQ(rule->has_one_type(), row.one_type) << row.text;
        // An all-year rule lists only its daylight type, so there is no standard type for the
        // checks below.
        if (row.one_type) continue;
        EXPECT_EQ(types[rule->standard_index].is_daylight, false) << row.text;
        EXPECT_EQ(types[rule->daylight_index].is_daylight, true) << row.text;
    }
}

// One text that must be refused. Rows with the extension on are wrong even under the wider syntax;
// those with it off use a sign or more than 24 hours, which only the extension allows.
struct Rejected {
    const char* text;
    bool extended;
};

const Rejected rejected[] = {
    {"", true},
    {"EST", true},                      // no offset
    {"ES5", true},                      // a name of two letters
    {"<AB>5", true},                    // a quoted name of two characters
    {"<ABC5", true},                    // no closing bracket
    {"<AB C>5", true},                  // a space in a quoted name
    {"EST25", true},                    // hours above 24
    {"EST5:60", true},                  // minutes above 59
    {"EST5:00:60", true},               // seconds above 59
    {"EST5:", true},                    // a colon without minutes
    {"EST+", true},                     // a sign without hours
    {"EST5 ", true},                    // a trailing space
    {"EST5EDT", true},                  // daylight saving without rules
    {"EST5EDT4", true},                 // the same with its offset
    {"EST5EDT,M3.2.0", true},           // no end rule
    {"EST5EDT,M3.2.0,M11.1.0,", true},  // something after the end rule
    {"EST5EDT,M3.2.0,M11.1.0 ", true},  // a trailing space
    {"EST5EDT,J0,J365", true},          // J counts from 1
    {"EST5EDT,J366,J1", true},
    {"EST5EDT,366,1", true},  // zero-based days end at 365
    {"EST5EDT,M0.1.0,M11.1.0", true},
    {"EST5EDT,M13.1.0,M11.1.0", true},
    {"EST5EDT,M3.0.0,M11.1.0", true},
    {"EST5EDT,M3.6.0,M11.1.0", true},
    {"EST5EDT,M3.2.7,M11.1.0", true},
    {"EST5EDT,M3.2,M11.1.0", true},
    {"EST5EDT,M3.2.0/,M11.1.0", true},     // "/" without a time
    {"EST5EDT,M3.2.0/168,M11.1.0", true},  // beyond 167 hours
    {"EST5EDT,M3.2.0/25,M11.1.0", false},  // beyond 24 hours without the extension
    {"EST5EDT,M3.2.0/-1,M11.1.0", false},  // a sign without the extension
    {"EST5EDT,M3.2.0/+1,M11.1.0", false},
    {"EST5EDT,0/0,J365/25", false},  // all year needs 25 hours
    {"EST5EDT,x,M11.1.0", true},
};

TEST(ParseZoneRule, RejectedTextsAddNoType) {
    // Starting with a type already in the list shows that a failed parse neither adds nor removes
    // anything, even where the names and offsets were valid and the error comes later, as in
    // "EST5EDT,M3.2.0".
    const std::vector<LocalTimeType> before = {{"LMT", -17762, false}};
    for (const Rejected& row : rejected) {
        std::vector<LocalTimeType> types = before;
        EXPECT_FALSE(support::parse_zone_rule(row.text, types, row.extended)) << "'" << row.text << "'";
        EXPECT_EQ(types, before) << row.text;
    }
}

TEST(ParseZoneRule, ReusesAnEqualTypeAndAppendsTheOther) {
    // EST matches the entry at index 1 in name, offset and daylight flag, so it is reused; EDT has
    // no equal and goes to the end, at index 2.
    std::vector<LocalTimeType> types = {{"LMT", -17762, false}, {"EST", -18000, false}};
    const std::optional<support::ZoneRule> rule = support::parse_zone_rule("EST5EDT,M3.2.0,M11.1.0", types, false);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->standard_index, 1u);
    EXPECT_EQ(rule->daylight_index, 2u);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[2], (LocalTimeType{"EDT", -14400, true}));
}

TEST(ParseZoneRule, ReadsDayRulesAndTimes) {
    std::vector<LocalTimeType> types;
    // The sign covers the minutes too: -1:30 is -(3600 + 1800) = -5400, or 22:30 on the day
    // before. The end rule gives no time and gets the default of 02:00, 7200 seconds. Week 5 means
    // the last such weekday of the month.
    const std::optional<support::ZoneRule> rule = support::parse_zone_rule("AAA3BBB,J60/-1:30,M11.5.6", types, true);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->start.form, support::DayRule::Form::julian);
    EXPECT_EQ(rule->start.day, 60);
    EXPECT_EQ(rule->start.time, -5400);
    EXPECT_EQ(rule->end.form, support::DayRule::Form::month_week_day);
    EXPECT_EQ(rule->end.month, 11);
    EXPECT_EQ(rule->end.week, 5);
    EXPECT_EQ(rule->end.weekday, 6);
    EXPECT_EQ(rule->end.time, 7200);
}

struct Instant {
    const char* rule;
    std::int64_t instant;
    const char* abbreviation;
};

// At these extremes even adding a zone's offset leaves the 64-bit range: earliest - 18000 and
// latest + 36000 can't be represented.
const std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
const std::int64_t latest = std::numeric_limits<std::int64_t>::max();

// Pairs one second apart pin a change to its exact instant, which already belongs to the new type.
// Each change is given in the time in force before it: the start at 02:00 EST is 07:00 UTC, but
// the end at 02:00 EDT is 06:00 UTC. Likewise 03:00 AEDT on 2021-04-04 is 16:00 UTC on April 3.
// Zero-based day 59 is February 29 in 2024 and March 1 in 2023, while J60 is March 1 in both.
const std::vector<Instant> instants = {
    // Northern hemisphere: 2021-03-14 02:00 EST and 2021-11-07 02:00 EDT.
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(2021, 3, 14, 7) - 1, "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(2021, 3, 14, 7), "EDT"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(2021, 11, 7, 6) - 1, "EDT"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(2021, 11, 7, 6), "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(2021, 1, 1), "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(1969, 12, 31, 23), "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(1960, 7, 4), "EDT"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(3000, 7, 4), "EDT"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(3000, 12, 25), "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(100000, 7, 4), "EDT"},
    {"EST5EDT,M3.2.0,M11.1.0", unix_time(-100000, 7, 4), "EDT"},
    // The last Sunday: 2021-03-28 and 2021-10-31 at 01:00 UTC.
    {"CET-1CEST,M3.5.0,M10.5.0/3", unix_time(2021, 3, 28, 1) - 1, "CET"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", unix_time(2021, 3, 28, 1), "CEST"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", unix_time(2021, 10, 31, 1) - 1, "CEST"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", unix_time(2021, 10, 31, 1), "CET"},
    // Southern hemisphere: daylight saving wraps the new year.
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 1, 1), "AEDT"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 4, 3, 16) - 1, "AEDT"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 4, 3, 16), "AEST"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 7, 1), "AEST"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 10, 2, 16) - 1, "AEST"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 10, 2, 16), "AEDT"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2021, 12, 31, 23), "AEDT"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", unix_time(2500, 1, 15), "AEDT"},
    // J counts no February 29; zero-based days do.
    {"AAA0BBB,J60/0,J61/0", unix_time(2024, 2, 29, 12), "AAA"},
    {"AAA0BBB,J60/0,J61/0", unix_time(2024, 3, 1, 12), "BBB"},
    {"AAA0BBB,59/0,60/0", unix_time(2024, 2, 29, 12), "BBB"},
    {"AAA0BBB,59/0,60/0", unix_time(2023, 3, 1, 12), "BBB"},
    {"AAA0BBB,59/0,60/0", unix_time(2023, 2, 28, 12), "AAA"},
    // Daylight saving all year.
    {"EST5EDT,0/0,J365/25", unix_time(2021, 1, 1), "EDT"},
    {"EST5EDT,0/0,J365/25", unix_time(2021, 7, 1), "EDT"},
    {"EST5EDT,0/0,J365/25", earliest, "EDT"},
    {"EST5EDT,0/0,J365/25", latest, "EDT"},
    // The ends of the time line.
    {"EST5EDT,M3.2.0,M11.1.0", earliest, "EST"},
    {"EST5EDT,M3.2.0,M11.1.0", latest, "EST"},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", earliest, "AEDT"},  // late January
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", latest, "AEDT"},    // early December
};

TEST(RuleTypeAt, TypeAtInstants) {
    for (const Instant& row : instants) {
        std::vector<LocalTimeType> types;
        const std::optional<support::ZoneRule> rule = support::parse_zone_rule(row.rule, types, true);
        ASSERT_TRUE(rule) << row.rule;
        EXPECT_EQ(support::rule_type_at(types, *rule, row.instant).abbreviation, row.abbreviation)
            << row.rule << " at " << row.instant;
    }
}

// The range given with an answer holds the instant, and the same answer
// holds at both of its ends.
TEST(RulePeriodAt, RangeHoldsTheSameAnswer) {
    // Large times move a change away from its named day, even into another year. J365/167 is
    // December 31 plus 6 days 23 hours, so daylight time starts on January 6 at 23:00 of the next
    // year, shortly before it ends on zero-based day 7, January 8. J1/-167 falls on December 25 at
    // 01:00 of the year before.
    for (const char* text : {"EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3", "AAA0BBB,59/0,60/0",
                             "AAA3BBB,M3.2.0/-100,M3.3.0/100",
                             // Changes beyond the local year's ends, east and west of UTC.
                             "XXX-12YYY,J365/167,7", "XXX12YYY,J1/-167,300"}) {
        std::vector<LocalTimeType> types;
        const std::optional<support::ZoneRule> rule = support::parse_zone_rule(text, types, true);
        ASSERT_TRUE(rule) << text;
        std::vector<std::int64_t> probes = {earliest, earliest + 1, latest, latest - 1, 0, -1};
        // Each step adds 13 days, 1 hour and 7 seconds, so the probes drift through the times of
        // day instead of meeting the same hour each time.
        for (std::int64_t t = unix_time(1900, 1, 1); t < unix_time(2100, 1, 1); t += 86400 * 13 + 3607)
            probes.push_back(t);
        for (const std::int64_t t : probes) {
            const support::RulePeriod period = support::rule_period_at(types, *rule, t);
            ASSERT_LE(period.first, t) << text;
            ASSERT_GE(period.last, t) << text;
            // Both ends of a period are inclusive, so asking again at either one has to give the
            // type found for the instant between them.
            EXPECT_EQ(support::rule_period_at(types, *rule, period.first).type_index, period.type_index) << text;
            EXPECT_EQ(support::rule_period_at(types, *rule, period.last).type_index, period.type_index) << text;
        }
    }
}

// Texts made of the characters of rules, at random: never a crash, and a
// rule that is accepted answers at any instant with one of its own types.
TEST(ParseZoneRule, RandomTextsNeverCrash) {
    // The fixed seed repeats the same sequence on every run, so a failing text can be reproduced.
    std::mt19937_64 random(2024);
    const std::string alphabet = "ESTDAB<>+-0123456789:,./JM ";
    // Starting from valid rules and replacing one to three characters keeps the texts near the
    // syntax, so many errors come deep in the text and some edits still parse. Wholly random texts
    // would mostly fail at the first name.
    const std::vector<std::string> seeds = {"EST5EDT,M3.2.0,M11.1.0", "<+10>-10<+11>,J1/0,J365/25",
                                            "AAA0BBB,59/0,60/0"};
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i) text[random() % text.size()] = alphabet[random() % alphabet.size()];
        std::vector<LocalTimeType> types;
        const std::optional<support::ZoneRule> rule = support::parse_zone_rule(text, types, round % 2 == 0);
        if (!rule) {
            EXPECT_TRUE(types.empty()) << text;
            continue;
        }
        // Both indexes have to be in range even for an all-year rule, whose list holds a single
        // type.
        ASSERT_LT(rule->standard_index, types.size()) << text;
        ASSERT_LT(rule->daylight_index, types.size()) << text;
        // The cast turns the upper half of the 64-bit values negative, so instants are drawn from
        // the whole range, before 1970 as well as after.
        const std::size_t index = support::rule_period_at(types, *rule, static_cast<std::int64_t>(random())).type_index;
        EXPECT_TRUE(index == rule->standard_index || index == rule->daylight_index) << text;
    }
}

}  // namespace
