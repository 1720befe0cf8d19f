#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/binary_run.h"

namespace {

// Names of every outcome: filed, in milliseconds, skipped, and failed for a
// digit outside ASCII, a byte that is not UTF-8 or a date after 9999.
const char* const names[] = {
    "1234567890_a.jpg",
    "1000000000000_ms",
    "0000000000_",
    "notes.txt",
    "123456789_short",
    "12345678901234_long",
    "123456789\xef\xbc\x91_fullwidth",
    "x\xff",
    "999999999999_x",
};

// Where the system refuses memory that is both writable and executable, the
// pattern cannot be JIT-compiled; the run reads every name all the same.
TEST(HardenedSystem, RunWithoutWritableExecutableMemoryIsANormalRun) {
    fixtures::TempDir source;
    for (const char* name : names) fixtures::write_file(source / name, "");
    fixtures::RunOptions options;
    options.arguments = {"-v"};
    options.working_directory = source.path();
    const fixtures::RunResult normal = fixtures::run_calvane(options);
    options.wrapper = {DENY_WRITE_EXECUTE};
    const fixtures::RunResult hardened = fixtures::run_calvane(options);

    EXPECT_EQ(hardened.err, "");
    EXPECT_EQ(hardened.status, 1);  // the three failed names
    EXPECT_NE(hardened.out.find(fixtures::closing_line(6, 3)), std::string::npos) << hardened.out;
    // The summary holds the time of day, which may differ by a second.
    EXPECT_EQ(fixtures::without_summary(hardened.out), fixtures::without_summary(normal.out));
    EXPECT_EQ(hardened.err, normal.err);
    EXPECT_EQ(hardened.status, normal.status);
}

}  // namespace
