#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

const std::string description =
    "Move files to directories based on their names leading timestamp, e.g. <1234567890_*>.\n";

TEST(Walk, EmptyDirectoryPrintsClosingLine) {
    e2e::TempDir source;
    const e2e::RunResult result = e2e::run_calvane({}, source.path());
    const std::string summary_end = "-- verbose: false\n";
    const std::size_t closing_at = result.out.find(summary_end);
    ASSERT_NE(closing_at, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(0, description.size()), description);
    EXPECT_EQ(result.out.substr(closing_at + summary_end.size()), "\nDone. 0 processed, 0 skipped.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace
