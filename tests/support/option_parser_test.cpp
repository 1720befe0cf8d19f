/*
 * Feeds lists of words to OptionParser and compares all that a parse did with an expected Outcome.
 * Option handlers run as their words are met, while the other words are gathered and handed to the
 * positional handler in a single call at the end. Only after that call is an unknown option thrown
 * as InvalidOption, and a stopping option ends the parse before either happens. The layout of the
 * help text is checked apart from parsing.
 */
#include "support/option_parser.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

TEST(HelpLine, DescriptionsStartAfterColumn37) {
    struct Row {
        const char* short_form;
        const char* long_form;
        const char* description;
        const char* line;
    };
    // Four spaces of indent, flag text padded to 32 characters and one space make 37. "-h, --help"
    // is 10 characters long, so 22 spaces pad it and one more separates it from the description.
    // Text after a newline starts again at the same column.
    const Row rows[] = {
        {"-h", "--help", "Show this help", "    -h, --help                       Show this help"},
        {"-v", "--verbose", "Verbose", "    -v, --verbose                    Verbose"},
        // 32 characters of flag text: the last one that fits before the description.
        {"-l", "--abcdefghijklmnopqrstuvwxyz", "Fits", "    -l, --abcdefghijklmnopqrstuvwxyz Fits"},
        // 33 characters: the description moves to a line of its own.
        {"-l", "--abcdefghijklmnopqrstuvwxyz0", "Too long",
         "    -l, --abcdefghijklmnopqrstuvwxyz0\n                                     Too long"},
        {"-t", "--two", "First\nSecond",
         "    -t, --two                        First\n                                     Second"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(support::help_line(row.short_form, row.long_form, row.description), row.line) << row.long_form;
}

// What a parse did: the handlers that ran, the words the positional handler
// got (and how often it ran), how the parse ended, the word reported as invalid.
struct Outcome {
    std::string ran = "";
    Words positional = {};
    // One by default, because the positional handler is called even when there are no words for
    // it. Rows where a stopping option ends the parse set it to 0.
    int handler_calls = 1;
    support::ParseEnd end = support::ParseEnd::completed;
    std::string invalid_word = "";

    // Compares every member, so a field added here joins the checks by itself; PrintTo has to be
    // extended by hand.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Outcome. Without it a failure would not show the fields in readable form.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "ran '" << outcome.ran << "', positional " << ::testing::PrintToString(outcome.positional) << ", "
         << outcome.handler_calls << " handler call(s), "
         << (outcome.end == support::ParseEnd::stopped ? "stopped" : "completed") << ", invalid '"
         << outcome.invalid_word << "'";
}

// A parser with three options and a stopping one that record what ran, in order.
class Parse : public ::testing::Test {
protected:
    void SetUp() override {
        parser.set_usage("Usage: test");
        parser.add_option("-a", "--alpha", "First A", [this] { ran += "alpha "; });
        parser.add_option("-b", "--beta", "B", [this] { ran += "beta "; });
        // Shares "-a" with the first option, which keeps that form; this one is reached only
        // through "--again". The help still lists both, in the order of registration.
        parser.add_option("-a", "--again", "Second A", [this] { ran += "again "; });
        parser.add_stopping_option("-s", "--stop", "Stops", [this] { ran += "stop "; });
        parser.set_positional_handler([this](const Words& words) {
            positional = words;
            handler_calls += 1;
            // The handler's answer becomes the end of the parse, so a test sets positional_answer
            // before it parses.
            return positional_answer;
        });
    }

    // Clears what earlier parses recorded, so one fixture can run many rows. The registered
    // options and positional_answer stay as they are.
    Outcome parse(const Words& words) {
        ran.clear();
        positional.clear();
        handler_calls = 0;
        Outcome outcome;
        try {
            // If this throws, the assignment does not happen and end keeps its default, completed.
            // That is why rows with an invalid word need not name an end.
            outcome.end = parser.parse(words);
        } catch (const support::InvalidOption& error) {
            // Cuts the fixed prefix of 16 characters, so "Invalid option: -q" leaves "-q".
            outcome.invalid_word = error.message().substr(std::string_view("Invalid option: ").size());
        }
        // Read after the try block, because handlers have also run when the parse ended in an
        // exception.
        outcome.ran = ran;
        outcome.positional = positional;
        outcome.handler_calls = handler_calls;
        return outcome;
    }

    support::OptionParser parser;
    support::ParseEnd positional_answer = support::ParseEnd::completed;
    std::string ran;
    Words positional;
    int handler_calls = 0;
};

TEST_F(Parse, HelpTextIsUsageThenOneLinePerRegistration) {
    EXPECT_EQ(parser.help_text(),
              "Usage: test\n"
              "    -a, --alpha                      First A\n"
              "    -b, --beta                       B\n"
              "    -a, --again                      Second A\n"
              "    -s, --stop                       Stops");
}

TEST_F(Parse, TableOfWords) {
    using support::ParseEnd;
    // None of these matches an option: short forms are not bundled, "=" attaches no value, case
    // counts and long forms cannot be shortened. All of them still reach the positional handler,
    // and the first, "-bb", is the one reported.
    const Words not_taken = {"-bb", "-ab", "--beta=", "--beta=x", "-b=", "---b", "- b", "--BETA", "-B", "--be"};
    struct Row {
        Words words;
        Outcome outcome;
    };
    // In the first stopping row "-x" is unknown but goes unreported: "-a" and "-s" run, and the
    // parse ends before the positional handler and the test for invalid words.
    const Row rows[] = {
        {{}, {}},
        {{"-b", "--alpha", "-b"}, {.ran = "beta alpha beta "}},
        // The first registration of a shared form keeps it.
        {{"-a", "--again"}, {.ran = "alpha again "}},
        {{"x", "-b", "y"}, {.ran = "beta ", .positional = {"x", "y"}}},
        {{"-", ""}, {.positional = {"-", ""}}},
        // After "--" every word is positional, a second "--" too, and none is invalid.
        {{"--", "-b", "--", "x"}, {.positional = {"-b", "--", "x"}}},
        {{"x", "--"}, {.positional = {"x"}}},
        {{"x", "--", "y"}, {.positional = {"x", "y"}}},
        {{"--", "--"}, {.positional = {"--"}}},
        {{"-b", "x", "--", "-s", "-a", "y"}, {.ran = "beta ", .positional = {"x", "-s", "-a", "y"}}},
        {{"x", "-", "", "--", "-z", "--zz"}, {.positional = {"x", "-", "", "-z", "--zz"}}},
        // Only a word before "--" can be invalid; the first one is reported.
        {{"-q", "--", "-z"}, {.positional = {"-q", "-z"}, .invalid_word = "-q"}},
        {not_taken, {.positional = not_taken, .invalid_word = "-bb"}},
        {{"--stop=x", "-s="}, {.positional = {"--stop=x", "-s="}, .invalid_word = "--stop=x"}},
        // A stopping option ends the parse where it stands.
        {{"-x", "-a", "-s", "-b", "y", "--", "z"},
         {.ran = "alpha stop ", .handler_calls = 0, .end = ParseEnd::stopped}},
        {{"a", "b", "c", "--stop", "-q"}, {.ran = "stop ", .handler_calls = 0, .end = ParseEnd::stopped}},
    };
    for (const Row& row : rows) EXPECT_EQ(parse(row.words), row.outcome) << ::testing::PrintToString(row.words);
}

TEST_F(Parse, InvalidWordIsReportedAfterThePositionalHandlerRan) {
    try {
        // Calls the parser directly, since the fixture's parse would swallow the exception. "-"
        // counts as positional, "-yv" is the first unknown word, ahead of "--b=", and "-z" is
        // exempt because it follows "--".
        parser.parse({"-", "x", "-yv", "--b=", "--", "-z"});
        FAIL() << "no InvalidOption";
    } catch (const support::InvalidOption& error) {
        EXPECT_EQ(error.message(), "Invalid option: -yv");
        EXPECT_EQ(error.kind_name(), "InvalidOption");
    }
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(positional, (Words{"-", "x", "-yv", "--b=", "-z"}));
}

TEST_F(Parse, PositionalHandlerThatStopsHidesInvalidWords) {
    positional_answer = support::ParseEnd::stopped;
    // "-x" reaches the handler like any other word, but the handler's answer ends the parse before
    // the word is reported. handler_calls keeps its default of 1.
    EXPECT_EQ(parse({"-x", "-b", "--", "y"}),
              (Outcome{.ran = "beta ", .positional = {"-x", "y"}, .end = support::ParseEnd::stopped}));
}

TEST(OptionParser, WithoutPositionalHandlerStillTestsForInvalidWords) {
    support::OptionParser parser;
    // The same "-q" passes after "--" and throws without it, so the test for invalid words does
    // not depend on a handler being set.
    EXPECT_EQ(parser.parse({"x", "-", "--", "-q"}), support::ParseEnd::completed);
    EXPECT_THROW(parser.parse({"x", "-q"}), support::InvalidOption);
}

}  // namespace
