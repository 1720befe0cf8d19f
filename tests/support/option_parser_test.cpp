/*
 * Checks the help text and the parsing order of support::OptionParser. A parse runs the handlers
 * of known options as it meets them and collects the other words, then calls the positional
 * handler once, and only after that raises InvalidOption for the first collected word that looks
 * like an option. Words after "--" are handed over separately and are not tested. The Parse
 * fixture records these steps in its members.
 */
#include "support/option_parser.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(HelpLine, DescriptionsStartAfterColumn37) {
    struct Row {
        const char* short_form;
        const char* long_form;
        const char* description;
        const char* line;
    };
    // A line is 4 spaces, the flag text padded to 32 characters and one space, 37 in all, so
    // further description lines are indented by 37 spaces.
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

// A parser with three options that record what ran, in order.
class Parse : public ::testing::Test {
protected:
    void SetUp() override {
        parser.set_usage("Usage: test");
        parser.add_option("-a", "--alpha", "First A", [this] { ran += "alpha "; });
        parser.add_option("-b", "--beta", "B", [this] { ran += "beta "; });
        // The short form is taken already, so "-a" keeps running alpha, while "--again" still
        // reaches this handler and the help text lists both registrations.
        parser.add_option("-a", "--again", "Second A", [this] { ran += "again "; });
        parser.add_option("-s", "--stop", "Stops", [this] { throw Stopped{}; });
        parser.set_positional_handler([this](const Words& words, const Words& after_end) {
            positional = words;
            ignored = after_end;
            handler_calls += 1;
        });
    }

    // Stands for a handler that ends the run. It is unrelated to InvalidOption, so a test can tell
    // which of the two left parse().
    struct Stopped {};
    support::OptionParser parser;
    std::string ran;
    Words positional;
    Words ignored;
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
    struct Row {
        Words words;
        std::string ran;
        Words positional;
        Words ignored;
    };
    // Options match only as whole words: "-bb", "--beta=x" and "--be" are not taken for "-b" or
    // "--beta" and end up among the positional words. A lone "-" and an empty word are positional
    // too, and a second "--" is an ordinary word after the first.
    const Row rows[] = {
        {{}, "", {}, {}},
        {{"-b", "--alpha", "-b"}, "beta alpha beta ", {}, {}},
        // The first registration of a shared form keeps it.
        {{"-a", "--again"}, "alpha again ", {}, {}},
        {{"x", "-b", "y"}, "beta ", {"x", "y"}, {}},
        {{"-", ""}, "", {"-", ""}, {}},
        {{"--", "-b", "--", "x"}, "", {}, {"-b", "--", "x"}},
        {{"x", "--"}, "", {"x"}, {}},
        {{"-bb", "-ab", "--beta=", "--beta=x", "-b=", "---b", "- b", "--BETA", "-B", "--be"},
         "",
         {"-bb", "-ab", "--beta=", "--beta=x", "-b=", "---b", "- b", "--BETA", "-B", "--be"},
         {}},
    };
    for (const Row& row : rows) {
        // The option handlers append to ran, so it has to be emptied for each row; the two lists
        // are assigned anew by the positional handler.
        ran.clear();
        try {
            parser.parse(row.words);
        } catch (const support::InvalidOption&) {
            // Every row with a dashed positional word raises; the lists are what counts here.
        }
        EXPECT_EQ(ran, row.ran) << ::testing::PrintToString(row.words);
        EXPECT_EQ(positional, row.positional) << ::testing::PrintToString(row.words);
        EXPECT_EQ(ignored, row.ignored) << ::testing::PrintToString(row.words);
    }
    // One call per row shows that the handler runs even for no words at all and for the row that
    // raises.
    EXPECT_EQ(handler_calls, static_cast<int>(std::size(rows)));
}

TEST_F(Parse, FirstDashedPositionalWordIsInvalidAfterTheHandlerRan) {
    try {
        // "-" and "x" pass, "-yv" is the first invalid word and the one reported, "--b=" comes too
        // late to be named, and "-z" lies behind the end marker.
        parser.parse({"-", "x", "-yv", "--b=", "--", "-z"});
        FAIL() << "no InvalidOption";
    } catch (const support::InvalidOption& error) {
        EXPECT_EQ(error.message(), "Invalid option: -yv");
        EXPECT_EQ(error.kind_name(), "InvalidOption");
    }
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(positional, (Words{"-", "x", "-yv", "--b="}));
}

TEST_F(Parse, WordsAfterTheEndMarkerAreNeverInvalid) {
    EXPECT_NO_THROW(parser.parse({"x", "-", "", "--", "-z", "--zz"}));
    EXPECT_EQ(handler_calls, 1);
}

TEST_F(Parse, HandlerThatEndsTheRunStopsTheParse) {
    // The unknown "-x" comes first, yet alpha still runs, because invalid words are tested only
    // after the options. The exception from "-s" then leaves parse() before "-b" and before the
    // positional handler.
    EXPECT_THROW(parser.parse({"-x", "-a", "-s", "-b", "y"}), Stopped);
    EXPECT_EQ(ran, "alpha ");
    EXPECT_EQ(handler_calls, 0);
}

TEST_F(Parse, PositionalHandlerThatEndsTheRunHidesInvalidWords) {
    // Replaces the handler from SetUp. Since it throws before the test for invalid words, "-x"
    // goes unreported.
    parser.set_positional_handler([](const Words&, const Words&) { throw Stopped{}; });
    EXPECT_THROW(parser.parse({"-x"}), Stopped);
}

// Uses a parser of its own, because the Parse fixture installs a positional handler.
TEST(OptionParser, WithoutPositionalHandlerStillTestsForInvalidWords) {
    support::OptionParser parser;
    EXPECT_NO_THROW(parser.parse({"x", "-"}));
    EXPECT_THROW(parser.parse({"x", "-q"}), support::InvalidOption);
}

}  // namespace
