// A large directory with names of every kind, filed by copy and then by move:
// the counts, the dots and the failure lines tell exactly what was
// generated, every file with a timestamp lies at its month directory with its
// own bytes, and everything else stays where it was. CALVANE_SOAK_ENTRIES sets
// the number of entries (a manual run: 100000).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/manual_scale.h"
#include "tests/fixtures/month_path.h"

namespace {

enum class Outcome { filed, skipped, failed };

struct Generated {
    std::string name;
    Outcome outcome;
    std::string month;       // filed: "YEAR/MONTH" of its timestamp
    std::string message;     // failed: the message of its failure line
    bool directory = false;  // a skipped directory, with one file inside
};

const std::string out_of_range = "Invalid time: seconds out of range";

// A digit text of 10 to 13 ASCII digits and what it files as.
Generated dated(const std::string& digits, const std::string& rest) {
    const std::int64_t seconds = fixtures::timestamp_seconds(digits);
    if (seconds > 253402300799) return {digits + "_" + rest, Outcome::failed, "", out_of_range};
    return {digits + "_" + rest, Outcome::filed, fixtures::month_path(seconds), ""};
}

const char* const edges[] = {
    "0000000000",    "9999999999",    "00000000000",   "99999999999",   "253402300799",
    "253402300800",  "999999999999",  "000000000000",  "1000000000000", "0999999999999",
    "0253402300799", "0253402300800", "9999999999999", "0000000000000", "1234567890",
};

struct Spoiled {
    const char* before;  // bytes before the entry's number
    const char* after;   // bytes after it
    const char* error;
};

// Names that are not valid UTF-8, at their start, in the middle or at their end.
const Spoiled spoiled[] = {
    {"\xff", "", "illegal byte (0xfe or 0xff)"},
    {"1234567890_", "\xfe", "illegal byte (0xfe or 0xff)"},
    {"stray", "\x80", "isolated byte with 0x80 bit set"},
    {"1234567890_", "\xc3", "1 byte missing at end"},
    {"cut", "\xe2", "2 bytes missing at end"},
    {"\xc3(", "", "byte 2 top bits not 0x80"},
    {"\xc0\xaf", "", "overlong 2-byte sequence"},
    {"\xed\xa0\x80", "", "code points 0xd800-0xdfff are not defined"},
    {"\xf4\x90\x80\x80", "", "code points greater than 0x10ffff are not defined"},
    {"\xf8\x88\x80\x80\x80", "", "5-byte character is not allowed (RFC 3629)"},
};

// Decimal digits outside ASCII, each as its UTF-8 bytes for 0 to 9 (the
// last byte counts up): Arabic-Indic, Devanagari and fullwidth.
struct DigitScript {
    const char* zero;
};
const DigitScript scripts[] = {{"\xd9\xa0"}, {"\xe0\xa5\xa6"}, {"\xef\xbc\x90"}};

std::string script_digits(const DigitScript& script, std::mt19937_64& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string digit = script.zero;
        digit.back() = static_cast<char>(digit.back() + static_cast<int>(random() % 10));
        text += digit;
    }
    return text;
}

std::string ascii_digits(std::mt19937_64& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
}

std::string padded(std::uint64_t value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

// Names without a timestamp: nine or fourteen digits, no "_", not at the
// start, a dot first, digits outside ASCII in runs the pattern refuses.
Generated without_timestamp(std::size_t index, std::mt19937_64& random) {
    const std::string number = std::to_string(index);
    const DigitScript& script = scripts[index % std::size(scripts)];
    const std::string names[] = {
        "note " + number + ".txt",
        "123456789_" + number,
        "12345678901234_" + number,
        "1234567890-" + number,
        ".1234567890_" + number,
        "x1234567890_" + number,
        "line\nbreak 1234567890_" + number,
        "caf\xc3\xa9 " + number,
        script_digits(script, random, 9) + "_" + number,
        script_digits(script, random, 14) + "_" + number,
        script_digits(script, random, 10) + number,
    };
    Generated entry{names[(index / 9) % std::size(names)], Outcome::skipped, "", ""};
    entry.directory = index % 7 == 0;
    return entry;
}

// The kinds in turn: every width, the edges, no timestamp, invalid UTF-8,
// digits outside ASCII, and dates past 9999.
Generated generate(std::size_t index, std::mt19937_64& random) {
    const std::string number = std::to_string(index);
    switch (index % 9) {
    case 0: return dated(padded(random() % 10000000000, 10), number);
    case 1: return dated(padded(random() % 100000000000, 11), number);
    case 2: return dated(padded(random() % 300000000000, 12), number);
    case 3: return dated(padded(random() % 10000000000000, 13), number + ".jpg");
    case 4: {
        // Each edge once with nothing after its "_", then with the entry's number.
        const std::size_t round = index / 9;
        const std::string edge = edges[round % std::size(edges)];
        return dated(edge, round < std::size(edges) ? "" : number);
    }
    case 5: return without_timestamp(index, random);
    case 6: {
        const Spoiled& kind = spoiled[(index / 9) % std::size(spoiled)];
        return {kind.before + number + kind.after, Outcome::failed, "",
                std::string("Regex match error: UTF-8 error: ") + kind.error};
    }
    case 7: {
        const DigitScript& script = scripts[(index / 9) % std::size(scripts)];
        const int width = 10 + static_cast<int>(random() % 4);
        // Some runs mix ASCII digits in: nine of them and one from the script.
        const std::string digits = index % 2 ? script_digits(script, random, width)
                                             : ascii_digits(random, 9) + script_digits(script, random, 1);
        return {digits + "_" + number, Outcome::failed, "", "Invalid Int64: \"" + digits + "\""};
    }
    default: {
        const std::uint64_t seconds = 253402300800 + random() % (1000000000000 - 253402300800);
        return dated(index % 2 ? padded(seconds, 12) : padded(seconds, 13), number);
    }
    }
}

std::vector<Generated> generated_set(std::size_t count) {
    std::mt19937_64 random(20091302);
    std::vector<Generated> entries;
    for (std::size_t index = 0; index < count; ++index) entries.push_back(generate(index, random));
    return entries;
}

// Bytes of the entry's own, from none to a few hundred.
std::string content_of(const Generated& entry, std::size_t index) {
    return fixtures::own_bytes(entry.name, index % 301);
}

const std::string inside = "inside";

std::string source_file(const Generated& entry) { return entry.directory ? entry.name + "/" + inside : entry.name; }

void write_set(const std::string& source, const std::vector<Generated>& entries) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Generated& entry = entries[index];
        if (entry.directory) fixtures::make_directory(source + "/" + entry.name);
        fixtures::write_file(source + "/" + source_file(entry), content_of(entry, index));
    }
}

// The paths of the set that a run leaves in the source directory.
std::vector<std::string> paths_left(const std::vector<Generated>& entries, bool moved) {
    std::vector<std::string> paths;
    for (const Generated& entry : entries) {
        if (moved && entry.outcome == Outcome::filed) continue;
        paths.push_back(entry.name);
        if (entry.directory) paths.push_back(source_file(entry));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The month directories and the files that the filed entries make.
std::vector<std::string> paths_filed(const std::vector<Generated>& entries) {
    std::vector<std::string> paths;
    for (const Generated& entry : entries) {
        if (entry.outcome != Outcome::filed) continue;
        const std::string year = entry.month.substr(0, entry.month.find('/'));
        paths.insert(paths.end(), {year, entry.month, entry.month + "/" + entry.name});
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// The walk's output after the description line and the settings summary:
// a dot for each filed entry and a failure line for each failed one, in
// the listing's order, then the closing line.
struct Report {
    std::size_t dots = 0;
    std::vector<std::string> failures;  // sorted, without their line breaks
    std::string closing;
    bool well_formed = true;
};

Report read_report(const std::string& out) {
    const std::string walk = fixtures::without_summary(out);
    Report report;
    std::size_t at = walk.find('\n') + 1;  // after the description line
    const std::string failure_start = "\nFailed to process ";
    const std::size_t closing_start = walk.rfind("\nDone. ");
    if (closing_start == std::string::npos || closing_start < at) return {0, {}, "", false};
    while (at < closing_start) {
        if (walk[at] == '.') {
            ++report.dots;
            ++at;
        } else if (walk.compare(at, failure_start.size(), failure_start) == 0) {
            const std::size_t end = walk.find('\n', at + 1);
            report.failures.push_back(walk.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            report.well_formed = false;
            break;
        }
    }
    report.closing = walk.substr(closing_start);
    std::sort(report.failures.begin(), report.failures.end());
    return report;
}

void expect_filed(const std::vector<std::string>& arguments, const std::string& source, const std::string& target,
                  const std::vector<Generated>& entries, bool moved) {
    const fixtures::RunResult result = fixtures::run_calvane(arguments, source);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");

    std::size_t filed = 0, skipped = 0;
    std::vector<std::string> failures;
    for (const Generated& entry : entries) {
        if (entry.outcome == Outcome::failed)
            failures.push_back("Failed to process " + source + "/" + entry.name + ": " + entry.message);
        filed += entry.outcome == Outcome::filed;
        skipped += entry.outcome == Outcome::skipped;
    }
    std::sort(failures.begin(), failures.end());
    const Report report = read_report(result.out);
    ASSERT_TRUE(report.well_formed) << result.out.substr(0, 2000);
    EXPECT_EQ(report.dots, filed);
    EXPECT_EQ(report.failures, failures);
    const int processed = static_cast<int>(filed + failures.size());
    EXPECT_EQ(report.closing, fixtures::closing_line(processed, static_cast<int>(skipped)));

    EXPECT_EQ(fixtures::paths_below(source), paths_left(entries, moved));
    EXPECT_EQ(fixtures::paths_below(target), paths_filed(entries));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Generated& entry = entries[index];
        const std::string content = content_of(entry, index);
        if (entry.outcome == Outcome::filed) {
            EXPECT_TRUE(fixtures::holds(target + "/" + entry.month + "/" + entry.name, content)) << entry.name;
        }
        if (entry.outcome != Outcome::filed || !moved) {
            EXPECT_TRUE(fixtures::holds(source + "/" + source_file(entry), content)) << entry.name;
        }
    }
}

// The counts the generated set holds, so that a change of the generator
// that drops a kind shows.
TEST(SoakSet, HoldsEveryKindOnce) {
    const std::vector<Generated> entries = generated_set(3000);
    const auto count = [&](Outcome outcome) {
        return std::count_if(entries.begin(), entries.end(),
                             [&](const Generated& entry) { return entry.outcome == outcome; });
    };
    std::cout << count(Outcome::filed) << " filed, " << count(Outcome::skipped) << " skipped, "
              << count(Outcome::failed) << " failed\n";
    EXPECT_GT(count(Outcome::filed), 900);
    EXPECT_GT(count(Outcome::skipped), 300);
    EXPECT_GT(count(Outcome::failed), 900);
    std::vector<std::string> names;
    for (const Generated& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "names repeat";
}

// The parameter: where the move goes, the source's file system or another.
class Soak : public testing::TestWithParam<const char*> {};

TEST_P(Soak, CopyThenMoveFilesEveryEntryWhereItBelongs) {
    const std::size_t count = static_cast<std::size_t>(fixtures::count_from_environment("CALVANE_SOAK_ENTRIES", 3000));
    const std::vector<Generated> entries = generated_set(count);
    fixtures::TempDir source("/dev/shm"), copies("/dev/shm"), moved(GetParam());
    write_set(source.path(), entries);

    expect_filed({"--yes", source.path(), copies.path()}, source.path(), copies.path(), entries, false);
    expect_filed({"--yes", "--rename", source.path(), moved.path()}, source.path(), moved.path(), entries, true);
}

INSTANTIATE_TEST_SUITE_P(Targets, Soak, testing::Values("/dev/shm", "/tmp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "/tmp" ? "AcrossFileSystems" : "OnOneFileSystem";
                         });

}  // namespace
