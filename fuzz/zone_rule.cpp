// Fuzz target: the POSIX TZ rule parser, then lookups at a few instants,
// checked against a reading of the rule year by year, against a fresh
// reading of the same text, and through a zone that remembers its answers.
// The input is a flag byte, the rule text, a line feed and instants; or,
// with the flag 4, a flag byte, the parts of a rule text that the harness
// writes (knowing what reading it must give), and instants.
#include "support/time/zone_rule.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/zone_check.h"
#include "support/time/time_zone.h"

namespace {

using support::DayRule;
using support::LocalTimeType;
using support::ZoneRule;

// This is 89999 seconds: the hour may be 24 and the minutes and seconds may still be 59, so the
// limit lies past 24:00:00.
constexpr std::int32_t longest_offset = 24 * 3600 + 59 * 60 + 59;
// A daylight offset left out is an hour more than the standard one.
constexpr std::int32_t longest_daylight_offset = longest_offset + 3600;
// This is 604799 seconds, allowed on either side of zero because an extended rule time may be
// negative.
constexpr std::int32_t longest_extended_time = 167 * 3600 + 59 * 60 + 59;

bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// An offset in the text counts westwards and utc_offset eastwards, so "-24:59:59" gives a standard
// type 89999. With the daylight offset left out, the daylight type is then 89999 + 3600 = 93599,
// which is why daylight types get the wider limit.
void check_type(const LocalTimeType& type, const std::string& text) {
    FUZZ_REQUIRE(type.abbreviation.size() >= 3, "a name shorter than three characters from '" + text + "'");
    for (const char c : type.abbreviation)
        FUZZ_REQUIRE(is_name_character(c), "a name character out of place from '" + text + "'");
    const std::int32_t limit = type.is_daylight ? longest_daylight_offset : longest_offset;
    FUZZ_REQUIRE(std::abs(type.utc_offset) <= limit, "an offset out of range from '" + text + "'");
}

void check_day_rule(const DayRule& rule, bool extended, const std::string& text) {
    // Starting from false makes a form that no case covers fail the check below.
    bool in_range = false;
    switch (rule.form) {
    case DayRule::Form::julian: in_range = rule.day >= 1 && rule.day <= 365; break;
    // Day 0 is 1 January and leap days count, so 365 is 31 December of a leap year. The julian
    // form starts at 1 and skips 29 February, so its 365 is 31 December in any year.
    case DayRule::Form::zero_based: in_range = rule.day >= 0 && rule.day <= 365; break;
    case DayRule::Form::month_week_day:
        in_range = rule.month >= 1 && rule.month <= 12 && rule.week >= 1 && rule.week <= 5 && rule.weekday >= 0 &&
                   rule.weekday <= 6;
        break;
    }
    FUZZ_REQUIRE(in_range, "a day rule out of range from '" + text + "'");
    const bool time_in_range =
        extended ? std::abs(rule.time) <= longest_extended_time : rule.time >= 0 && rule.time <= longest_offset;
    FUZZ_REQUIRE(time_in_range, "a rule time out of range from '" + text + "'");
}

// What an accepted text must have made of the list of types.
void check_accepted(const ZoneRule& rule, const std::vector<LocalTimeType>& before,
                    const std::vector<LocalTimeType>& types, bool extended, const std::string& text) {
    // New types may be appended, at most a standard and a daylight one, but earlier entries must
    // keep their place, since indices into the list refer to them.
    FUZZ_REQUIRE(types.size() <= before.size() + 2 && std::equal(before.begin(), before.end(), types.begin()),
                 "the list of types changed beyond adding two from '" + text + "'");
    FUZZ_REQUIRE(rule.standard_index < types.size() && rule.daylight_index < types.size(),
                 "a rule index out of range from '" + text + "'");
    // Types that stood in the list beforehand did not come from this text, so the limits are
    // applied from before.size() on.
    for (std::size_t i = before.size(); i < types.size(); ++i) check_type(types[i], text);
    // With one type there is no standard and daylight pair to tell apart, and the start and end
    // days are left unchecked.
    if (!rule.has_one_type()) {
        FUZZ_REQUIRE(!types[rule.standard_index].is_daylight && types[rule.daylight_index].is_daylight,
                     "standard and daylight types mixed up from '" + text + "'");
        check_day_rule(rule.start, extended, text);
        check_day_rule(rule.end, extended, text);
    }

    // Read again into the list it made: every type is found there.
    std::vector<LocalTimeType> again = types;
    const std::optional<ZoneRule> reread = support::parse_zone_rule(text, again, extended);
    FUZZ_REQUIRE(reread && again == types && fuzz::same_rule(reread, rule),
                 "a second reading into the same list differs for '" + text + "'");
}

void check_lookups(const ZoneRule& rule, const std::vector<LocalTimeType>& types,
                   const std::vector<LocalTimeType>& before, bool extended, const std::vector<std::int64_t>& seeds,
                   const std::string& text) {
    // This starts from the list as it was before the first reading, so the parser has to append
    // the same types in the same order for the indices to agree.
    std::vector<LocalTimeType> fresh_types = before;
    const std::optional<ZoneRule> fresh = support::parse_zone_rule(text, fresh_types, extended);
    FUZZ_REQUIRE(fresh && fresh_types == types && fuzz::same_rule(fresh, rule),
                 "a fresh reading differs for '" + text + "'");

    const support::TimeZone zone("Rule", types, {}, rule);
    for (const std::int64_t instant : fuzz::instants_to_ask(zone, seeds)) {
        // The harness's own year-by-year reading sets the expected index, and every check in this
        // loop is measured against it rather than against another answer of the library.
        const std::size_t expected = fuzz::rule_type_index(types, rule, instant);
        const auto where = [&] { return " at " + std::to_string(instant) + " for '" + text + "'"; };
        FUZZ_REQUIRE(support::rule_type_at(types, rule, instant) == types[expected],
                     "rule_type_at differs from the year-by-year reading" + where());
        FUZZ_REQUIRE(support::rule_type_at(fresh_types, *fresh, instant) == types[expected],
                     "a fresh reading answers otherwise" + where());

        // The stretch the answer is said to hold for, which a zone remembers.
        const support::RulePeriod period = support::rule_period_at(types, rule, instant);
        // Here the index itself must match, not just an equal type, and both ends of the period
        // are inclusive.
        FUZZ_REQUIRE(period.type_index == expected && period.first <= instant && instant <= period.last,
                     "a period that does not hold its own instant" + where());
        // The sum of two 64-bit instants may not fit in 64 bits, so it is formed in the wider type
        // and brought back after halving.
        const std::int64_t middle = fuzz::clamped((fuzz::wide{period.first} + period.last) / 2);
        for (const std::int64_t inside : {period.first, middle, period.last})
            FUZZ_REQUIRE(fuzz::rule_type_index(types, rule, inside) == expected,
                         "the period [" + std::to_string(period.first) + ", " + std::to_string(period.last) +
                             "] holds another type at " + std::to_string(inside) + where());
    }
    // The same zone object answers here for many instants, so an answer it remembers wrongly from
    // one lookup can show up in another.
    fuzz::check_zone(zone, seeds);
}

// A rule text built from the input's bytes, each part in range or a little
// beyond it, together with what reading it must give.
class BuiltRule {
public:
    // Draws bytes in the order in which the parts appear in the text, and builds text_, rule_ and
    // types_ side by side. A part out of range clears valid_ but building goes on, so rule_ and
    // types_ are meaningful only while valid() is true.
    BuiltRule(fuzz::InputReader& input, bool extended, const std::vector<LocalTimeType>& before)
        : input_(input), extended_(extended), types_(before) {
        const std::string standard_name = name();
        // The text counts hours west of Greenwich, hence the minus sign wherever a type is made:
        // "5" reads as 18000 and becomes the utc_offset -18000.
        const std::int32_t standard_west = duration(24, true);
        // One byte value in four ends the text after the standard offset. Both indices then name
        // the same type, and the start and end days keep their defaults.
        if (input_.byte() % 4 == 0) {
            rule_.standard_index = rule_.daylight_index = add({standard_name, -standard_west, false});
            return;
        }
        const std::string daylight_name = name();
        // Daylight time is an hour further east unless the text says otherwise: after "5" it is
        // 18000 - 3600 = 14400 west, a utc_offset of -14400.
        std::int32_t daylight_west = standard_west - 3600;
        if (input_.byte() % 2) daylight_west = duration(24, true);
        text_ += ',';
        rule_.start = day_rule();
        text_ += ',';
        rule_.end = day_rule();
        if (input_.byte() % 16 == 0) reject(" ");  // nothing may follow
        const LocalTimeType standard{standard_name, -standard_west, false};
        const LocalTimeType daylight{daylight_name, -daylight_west, true};
        const bool from_new_year = (rule_.start.form == DayRule::Form::zero_based && rule_.start.day == 0) ||
                                   (rule_.start.form == DayRule::Form::julian && rule_.start.day == 1);
        // Daylight time fills the year when it ends just as the next year's start arrives in
        // standard time. With offsets 5 and 4 the end must be J365 at 86400 + 18000 - 14400 =
        // 90000, that is "J365/25". J365 is 31 December in leap years too, which a zero-based day
        // is not.
        const bool all_year = from_new_year && rule_.start.time == 0 && rule_.end.form == DayRule::Form::julian &&
                              rule_.end.day == 365 && rule_.end.time == 86400 + standard_west - daylight_west;
        if (all_year) {
            // The standard type is never in force in such a rule, so it must not appear in the
            // list either.
            rule_.standard_index = rule_.daylight_index = add(daylight);
            return;
        }
        // Standard goes in before daylight. The finished list is compared with the parser's entry
        // by entry, so the order matters.
        rule_.standard_index = add(standard);
        rule_.daylight_index = add(daylight);
    }

    const std::string& text() const { return text_; }
    bool valid() const { return valid_; }
    const ZoneRule& rule() const { return rule_; }
    const std::vector<LocalTimeType>& types() const { return types_; }

private:
    void reject(const std::string& part) {
        text_ += part;
        valid_ = false;
    }

    // Reuses an equal type instead of adding a duplicate. With the prefilled list, a standard EST
    // at -18000 gives index 1 and the list keeps its three entries.
    std::size_t add(const LocalTimeType& type) {
        for (std::size_t i = 0; i < types_.size(); ++i)
            if (types_[i] == type) return i;
        types_.push_back(type);
        return types_.size() - 1;
    }

    // Two to six characters, plain letters or quoted; two are too few.
    std::string name() {
        static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        static constexpr std::string_view quotable = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
        // One byte sets both traits: 9 has bit 8 set and 9 % 5 = 4, so it asks for a quoted name
        // of six characters.
        const std::uint8_t shape = input_.byte();
        const bool quoted = shape & 8;
        const std::size_t length = 2 + shape % 5;
        std::string built;
        for (std::size_t i = 0; i < length; ++i) {
            const std::string_view from = quoted ? quotable : letters;
            built += from[input_.byte() % from.size()];
        }
        if (length < 3) valid_ = false;
        // The angle brackets belong to the text alone; the name returned for the type goes without
        // them.
        text_ += quoted ? "<" + built + ">" : built;
        return built;
    }

    // A number up to a little past `limit`, often at an edge, with up to
    // three leading zeros.
    std::int32_t number(std::int32_t limit) {
        const std::uint8_t shape = input_.byte();
        // Remainders 0, 1 and 2 pick zero, the limit and one past it; remainder 3 is replaced by a
        // drawn value below.
        std::int32_t value = shape % 4 == 0 ? 0 : shape % 4 == 1 ? limit : shape % 4 == 2 ? limit + 1 : 0;
        if (shape % 4 == 3) {
            std::int32_t drawn = input_.byte();
            // One byte reaches only 255, too little for a day up to 365, so larger limits take
            // two.
            if (limit > 200) drawn = drawn << 8 | input_.byte();
            value = drawn % (limit + 3);
        }
        // A shape of 13 with a limit of 24 picks the limit and three zeros, written "00024".
        // Leading zeros leave the value and its validity as they are.
        text_ += std::string(shape / 4 % 4, '0') + std::to_string(value);
        // Just the upper bound is judged here; callers whose parts start at 1 reject zero
        // themselves.
        if (value > limit) valid_ = false;
        return value;
    }

    // [sign] hours [":" minutes [":" seconds]], as seconds.
    std::int32_t duration(std::int32_t hour_limit, bool sign_allowed) {
        // Seconds are written only after minutes: a shape of 12 gives no sign and all three parts,
        // while 8 gives a minus sign and hours alone.
        const std::uint8_t shape = input_.byte();
        const int sign = shape % 3;  // none, "+", "-"
        if (sign > 0) {
            text_ += sign == 1 ? "+" : "-";
            if (!sign_allowed) valid_ = false;
        }
        std::int32_t seconds = number(hour_limit) * 3600;
        if (shape & 4) {
            text_ += ':';
            seconds += number(59) * 60;
            if (shape & 8) {
                text_ += ':';
                seconds += number(59);
            }
        }
        // The sign covers the whole duration, so "-1:30" is -5400 seconds and not -1800.
        return sign == 2 ? -seconds : seconds;
    }

    DayRule day_rule() {
        DayRule rule;
        const std::uint8_t shape = input_.byte();
        if (shape % 3 == 0) {
            text_ += 'J';
            rule.form = DayRule::Form::julian;
            rule.day = number(365);
            // "J0" passes the upper bound in number() but is no day, as this form counts from 1.
            if (rule.day == 0) valid_ = false;
        } else if (shape % 3 == 1) {
            text_ += 'M';
            rule.form = DayRule::Form::month_week_day;
            rule.month = number(12);
            text_ += '.';
            rule.week = number(5);
            text_ += '.';
            rule.weekday = number(6);
            if (rule.month == 0 || rule.week == 0) valid_ = false;
        } else {
            rule.form = DayRule::Form::zero_based;
            rule.day = number(365);
        }
        // Without the slash, rule.time keeps the default that DayRule gives it.
        if (shape & 4) {
            text_ += '/';
            rule.time = extended_ ? duration(167, true) : duration(24, false);
        }
        return rule;
    }

    fuzz::InputReader& input_;
    bool extended_;
    std::string text_;
    bool valid_ = true;
    ZoneRule rule_;
    std::vector<LocalTimeType> types_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const bool extended = flags & 1;
    std::vector<LocalTimeType> before;
    // The prefilled list lets a text such as "EST5EDT" find its types already present, so that
    // reuse is tested as well as appending.
    if (flags & 2) before = {{"LMT", -17762, false}, {"EST", -18000, false}, {"EDT", -14400, true}};
    std::optional<BuiltRule> built;
    // The builder takes its bytes first, and the instants are read from what remains.
    if (flags & 4) built.emplace(input, extended, before);
    const std::string text(built ? built->text() : input.line());
    std::vector<std::int64_t> seeds;
    for (int i = 0; i < 4 && !input.empty(); ++i) seeds.push_back(input.instant());

    std::vector<LocalTimeType> types = before;
    const std::optional<ZoneRule> rule = support::parse_zone_rule(text, types, extended);
    if (built) {
        // A built text is checked both ways: refusing a valid one fails just as accepting an
        // invalid one does.
        FUZZ_REQUIRE(rule.has_value() == built->valid(),
                     std::string(rule ? "accepted" : "rejected") + ": '" + text + "'");
        if (rule)
            FUZZ_REQUIRE(types == built->types() && fuzz::same_rule(rule, built->rule()),
                         "another rule or other types from '" + text + "'");
    }
    if (!rule) {
        FUZZ_REQUIRE(types == before, "a rejected text changed the list of types: '" + text + "'");
        return 0;
    }
    check_accepted(*rule, before, types, extended, text);
    check_lookups(*rule, types, before, extended, seeds, text);
    return 0;
}
