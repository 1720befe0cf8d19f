#include "support/files/directory_listing.h"

#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/files.h"

namespace {

// The listing hands every name through one buffer: a short name after a long
// one must come out whole and without the long one's tail.
TEST(ForEachName, NamesOfEveryLengthComeOutExact) {
    const fixtures::TempDir directory;
    const std::set<std::string> names = {"a",           std::string(255, 'l'), "bc",      std::string(200, 'm') + "_x",
                                         "1234567890_", std::string(16, 's'),  "\xff\xfe"};
    for (const std::string& name : names) fixtures::write_file(directory / name, "");

    std::set<std::string> listed;
    std::size_t calls = 0;
    support::for_each_name(directory.path(), [&](const std::string& name) {
        ++calls;
        listed.insert(name);
    });
    EXPECT_EQ(listed, names);
    EXPECT_EQ(calls, names.size());
}

// The listing is closed after the last name, and also when the handler
// fails, whose error then leaves unchanged.
TEST(ForEachName, ClosesTheListingOnEveryWayOut) {
    const fixtures::TempDir directory;
    fixtures::write_file(directory / "a", "");
    const std::size_t before = fixtures::open_descriptors();
    support::for_each_name(directory.path(), [](const std::string&) {});
    EXPECT_EQ(fixtures::open_descriptors(), before);
    EXPECT_THROW(support::for_each_name(directory.path(), [](const std::string&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(fixtures::open_descriptors(), before);
}

}  // namespace
