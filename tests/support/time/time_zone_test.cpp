#include "support/time/time_zone.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/zone_data.h"
#include "tests/fixtures/zone_values.h"

namespace {

using support::LocalTimeType;
using support::TimeZone;
namespace data = fixtures::zone_data;
namespace values = fixtures::zone_values;

TEST(FirstType, TableOfZones) {
    struct Row {
        std::vector<LocalTimeType> types;
        std::vector<std::uint8_t> indexes;
        std::size_t expected;
    };
    const LocalTimeType lmt{"LMT", 1, false}, std_a{"A", 2, false}, dst_b{"B", 3, true}, dst_c{"C", 4, true};
    const Row rows[] = {
        {{lmt, std_a}, {1}, 0},              // type 0 unused
        {{std_a, lmt, dst_b}, {2, 0}, 1},    // first transition to daylight: nearest standard below it
        {{dst_b, dst_c, std_a}, {1, 0}, 2},  // none below: the first standard
        {{dst_b, dst_c}, {1, 0}, 0},         // no standard at all
        {{std_a, dst_b}, {0, 1}, 0},         // first transition to standard
    };
    for (const Row& row : rows) {
        std::vector<support::Transition> transitions;
        for (std::size_t i = 0; i < row.indexes.size(); ++i)
            transitions.push_back({static_cast<std::int64_t>(i * 100), row.indexes[i]});
        const TimeZone zone("Z", row.types, transitions, std::nullopt);
        EXPECT_EQ(support::first_type(zone), row.types[row.expected]);
        EXPECT_EQ(support::zone_type_at(zone, -1), row.types[row.expected]);
    }
}

TEST(TimeZone, EqualityComparesNameTypesAndTransitions) {
    const std::vector<LocalTimeType> types = {{"UTC", 0, false}};
    const TimeZone utc("UTC", types, {}, std::nullopt);
    EXPECT_EQ(utc, utc);
    EXPECT_EQ(utc, TimeZone("UTC", types, {}, support::ZoneRule{}));  // the rule takes no part
    EXPECT_NE(utc, TimeZone("Local", types, {}, std::nullopt));
    EXPECT_NE(utc, TimeZone("UTC", {{"UTC", 0, true}}, {}, std::nullopt));
    EXPECT_NE(utc, TimeZone("UTC", types, {{0, 0}}, std::nullopt));
}

TEST(TimeZone, RefusesIndexesThatNameNoType) {
    EXPECT_THROW(TimeZone("Z", {}, {}, std::nullopt), support::InvalidZoneData);
    EXPECT_THROW(TimeZone("Z", {{"A", 0, false}}, {{0, 1}}, std::nullopt), support::InvalidZoneData);
}

// Transitions are taken in the order stored, unsorted ones too: the
// bisection's answer, not the transition with the latest instant before.
TEST(ZoneTypeAt, UnsortedTransitionsAreBisectedAsStored) {
    const std::vector<LocalTimeType> types = {{"A", 1, false}, {"B", 2, false}, {"C", 3, false}, {"D", 4, false}};
    const TimeZone zone("Z", types, {{1000, 0}, {5000, 1}, {3000, 2}, {7000, 3}}, std::nullopt);
    EXPECT_EQ(support::zone_type_at(zone, 999).abbreviation, "A");  // before the first: the first type
    EXPECT_EQ(support::zone_type_at(zone, 6000).abbreviation, "C");
    EXPECT_EQ(support::zone_type_at(zone, 2000).abbreviation, "A");
    EXPECT_EQ(support::zone_type_at(zone, 7000).abbreviation, "D");
}

// Out of order, a transition's neighbours say nothing of the instants for
// which an answer holds: each question is answered as a fresh zone would,
// whatever was asked before. Without a rule the bisection's neighbours
// would wrongly stretch an answer; with one, the rule's range from the last
// transition on would reach back over instants before the first.
TEST(ZoneTypeAt, UnsortedTransitionsNeverAnswerFromAnEarlierQuestion) {
    const std::vector<LocalTimeType> four = {{"A", 1, false}, {"B", 2, false}, {"C", 3, false}, {"D", 4, false}};
    std::vector<LocalTimeType> with_rule = {{"AAA", 3600, false}, {"BBB", 7200, false}};
    const std::optional<support::ZoneRule> rule = support::parse_zone_rule("BBB-2", with_rule, false);
    ASSERT_TRUE(rule);
    struct Question {
        std::int64_t instant;
        const char* abbreviation;
    };
    const struct {
        TimeZone zone;
        std::vector<Question> questions;  // asked in this order
    } rows[] = {
        {TimeZone("Z", four, {{1000, 0}, {5000, 1}, {3000, 2}, {7000, 3}}, std::nullopt),
         {{2000, "A"}, {3500, "C"}, {2500, "A"}, {4999, "C"}, {6000, "C"}, {3000, "C"}, {1000, "A"}}},
        {TimeZone("Z", with_rule, {{5000, 1}, {3000, 0}}, rule),
         {{6000, "BBB"}, {4000, "AAA"}, {3000, "AAA"}, {5000, "BBB"}, {4999, "AAA"}}},
    };
    for (const auto& row : rows) {
        for (const Question& question : row.questions) {
            EXPECT_EQ(support::zone_type_at(row.zone, question.instant).abbreviation, question.abbreviation)
                << question.instant;
        }
    }
}

// The remembered answer never changes an answer: a zone asked in a random
// order agrees with a fresh zone asked once per instant.
TEST(ZoneTypeAt, RememberedAnswerAgreesWithAFreshSearch) {
    std::mt19937_64 random(7);
    const TimeZone new_york = values::system_zone("America/New_York");
    data::Tzif unsorted = data::two_transitions('2');
    unsorted.times = {5000, 1000, 3000};
    unsorted.indexes = {1, 0, 1};
    unsorted.tail = data::footer("EST5EDT,M3.2.0,M11.1.0");
    const TimeZone shuffled = values::read_zone("Z", data::tzif(unsorted));
    for (const TimeZone* zone : {&new_york, &shuffled}) {
        for (int i = 0; i < 3000; ++i) {
            std::int64_t instant = static_cast<std::int64_t>(random() % 20000000000) - 10000000000;
            if (i % 3 == 0) instant = static_cast<std::int64_t>(random() % 10000);
            if (i % 5 == 0) instant = static_cast<std::int64_t>(random());
            const TimeZone untouched(zone->name(), zone->types(), zone->transitions(), zone->rule());
            EXPECT_EQ(support::zone_type_at(*zone, instant), support::zone_type_at(untouched, instant)) << instant;
        }
    }
}

}  // namespace
