/*
 * Checks how paths are cleaned, joined, split and made absolute, first as plain text and then
 * against the process's real working directory. The expansions table is used twice: through
 * join_path and clean_path with a fixed base, and through expand_path in a real directory whose
 * path ends the same way. Tests that depend on the working directory or PWD share a fixture that
 * moves the process into a scratch directory and puts both back. Both are process-wide, so such
 * tests must not overlap within one process.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

struct Expansion {
    const char* written;
    const char* expanded;
};

// Relative paths are taken against /home/u.
const Expansion expansions[] = {
    {"", "/home/u"},
    {".", "/home/u"},
    {"./", "/home/u/"},
    {"a//b/./c/", "/home/u/a/b/c/"},
    {"a/..", "/home/u"},
    {"a/../..", "/home"},
    {"../../..", "/"},
    {"...", "/home/u/..."},
    {"~", "/home/u/~"},
    {"~/a", "/home/u/~/a"},
    {"/", "/"},
    {"//", "/"},
    {"/..", "/"},
    {"/../a", "/a"},
    {"/a/b/.", "/a/b"},
    {"/a/b/..", "/a"},
    {"/a/b/../", "/a/"},
    {"/a/./b", "/a/b"},
    {"/.a/..b/b..", "/.a/..b/b.."},
};

// Builds the absolute path by hand, so that clean_path is checked without touching the working
// directory. For the row "a/../.." join_path gives "/home/u/a/../..", and dropping a, then u,
// leaves "/home".
TEST(CleanPath, TableOfExpansions) {
    for (const Expansion& row : expansions) {
        const std::string written = row.written;
        // As expand_path builds it: an empty path stands for the base itself.
        const std::string candidate = written.empty()     ? std::string("/home/u")
                                      : written[0] == '/' ? written
                                                          : support::join_path("/home/u", written);
        EXPECT_EQ(support::clean_path(candidate), row.expanded) << "written: '" << row.written << "'";
    }
}

TEST(CleanPath, KeepsBytesThatAreNotUtf8) { EXPECT_EQ(support::clean_path("/a/\xff\xfe/./b"), "/a/\xff\xfe/b"); }

TEST(JoinPath, ExactlyOneSlashAtTheSeam) {
    EXPECT_EQ(support::join_path("/a", "b"), "/a/b");
    EXPECT_EQ(support::join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(support::join_path("/a", "/b"), "/a/b");
    EXPECT_EQ(support::join_path("/a/", "/b"), "/a/b");
    // One slash at the seam is merged, not all of them: the three here become two, and collapsing
    // the rest is left to clean_path.
    EXPECT_EQ(support::join_path("/a/", "//b"), "/a//b");
    EXPECT_EQ(support::join_path("", "b"), "b");
    EXPECT_EQ(support::join_path("", ""), "/");
    EXPECT_EQ(support::join_path("/", "2009"), "/2009");
    EXPECT_EQ(support::join_path("/a", "../b"), "/a/../b");
}

TEST(LastComponent, Cases) {
    EXPECT_EQ(support::last_component("/src/1234567890_a"), "1234567890_a");
    EXPECT_EQ(support::last_component("/"), "/");
    EXPECT_EQ(support::last_component("///"), "/");
    EXPECT_EQ(support::last_component("/a/b/"), "b");
    EXPECT_EQ(support::last_component("name"), "name");
    EXPECT_EQ(support::last_component(""), "");
}

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        saved_directory_ = buffer;
        const char* pwd = std::getenv("PWD");
        // Copied, because a later setenv or unsetenv may invalidate what getenv returned. Null
        // means PWD was unset, which TearDown must tell apart from empty.
        saved_pwd_ = pwd ? std::optional<std::string>(pwd) : std::nullopt;
        ASSERT_EQ(::chdir(directory_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(saved_directory_.c_str()), 0);
        if (saved_pwd_)
            ::setenv("PWD", saved_pwd_->c_str(), 1);
        else
            ::unsetenv("PWD");
    }
    // Declared before directory_, whose initializer reads it. TearDown runs before the members are
    // destroyed, so the process has left the directory by the time scratch_ goes.
    fixtures::TempDir scratch_;
    const std::string directory_ = scratch_.path();

private:
    std::string saved_directory_;
    std::optional<std::string> saved_pwd_;
};

TEST_F(CurrentDirectory, PwdNamingDotIsKeptByteForByte) {
    ::setenv("PWD", (directory_ + "//").c_str(), 1);
    EXPECT_EQ(support::current_directory(), directory_ + "//");
    // The base is taken with its two trailing slashes and then cleaned: they collapse to one,
    // which stays because a trailing slash is kept.
    EXPECT_EQ(support::expand_path(""), directory_ + "/");
}

TEST_F(CurrentDirectory, PwdThroughALinkClimbsTheWrittenPath) {
    ASSERT_EQ(::mkdir((directory_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((directory_ + "/sub").c_str(), (directory_ + "/link").c_str()), 0);
    // The process stands in sub while PWD spells it link: two names for one directory, so PWD is
    // accepted, where getcwd would answer with sub.
    ASSERT_EQ(::chdir((directory_ + "/sub").c_str()), 0);
    ::setenv("PWD", (directory_ + "/link").c_str(), 1);
    EXPECT_EQ(support::current_directory(), directory_ + "/link");
    // The dots are resolved on the text alone: x need not exist, and link is not replaced by its
    // target.
    EXPECT_EQ(support::expand_path("x/.."), directory_ + "/link");
    EXPECT_EQ(support::expand_path(".."), directory_);
}

TEST_F(CurrentDirectory, PwdUnsetRelativeOrElsewhereFallsBackToTheSystem) {
    // In turn: empty, not absolute, an existing directory that is not the working one, and a path
    // that does not exist.
    for (const char* pwd : {"", "relative", "/", "/nonexistent/place"}) {
        ::setenv("PWD", pwd, 1);
        EXPECT_EQ(support::current_directory(), directory_) << "PWD=" << pwd;
    }
    ::unsetenv("PWD");
    EXPECT_EQ(support::current_directory(), directory_);
}

struct PwdValue {
    const char* pwd;                // below the scratch directory, or from the root when it starts with "/"
    const char* working_directory;  // the same, where the process is
    // True when PWD's own spelling is expected back, as for "//a//b"; false when the system's form
    // of the path is.
    bool trusted;
};

// Every value names the working directory; one with a "." or ".." component
// is not the logical working directory, so the system's is used.
const PwdValue pwd_values[] = {
    {"/a/./b", "/a/b", false}, {"/a/b/.", "/a/b", false},  {"/a/b/c/..", "/a/b", false}, {"/a/../a/b", "/a/b", false},
    {"/./a/b", "/a/b", false}, {"/a/b/./", "/a/b", false}, {"/a/..", "", false},         {"/a/b/c/../", "/a/b", false},
    {"/.x/..", "", false},     {"/a/b", "/a/b", true},     {"/a/b/", "/a/b", true},      {"//a//b", "/a/b", true},
    {"/.x", "/.x", true},      {"/..y", "/..y", true},     {"/...", "/...", true},       {"/a/b.", "/a/b.", true},
    {"/a/.b", "/a/.b", true},
};

TEST_F(CurrentDirectory, PwdWithDotComponentsIsNotTrusted) {
    // Parents come before children, as mkdir makes one level at a time. The c level exists so that
    // "/a/b/c/.." really names b.
    for (const char* level : {"/a", "/a/b", "/a/b/c", "/.x", "/..y", "/...", "/a/b.", "/a/.b"})
        ASSERT_EQ(::mkdir((directory_ + level).c_str(), 0755), 0) << level;
    for (const PwdValue& row : pwd_values) {
        const std::string working = directory_ + row.working_directory;
        ASSERT_EQ(::chdir(working.c_str()), 0) << working;
        const std::string pwd = directory_ + row.pwd;
        ::setenv("PWD", pwd.c_str(), 1);
        EXPECT_EQ(support::current_directory(), row.trusted ? pwd : working) << "PWD=" << row.pwd;
    }
}

// At the root: "/." and "/a/.." name it too.
TEST_F(CurrentDirectory, PwdWithDotComponentsAtTheRoot) {
    ASSERT_EQ(::chdir("/"), 0);
    for (const char* pwd : {"/.", "/..", "/./", "//.", "/tmp/.."}) {
        ::setenv("PWD", pwd, 1);
        EXPECT_EQ(support::current_directory(), "/") << "PWD=" << pwd;
    }
    ::setenv("PWD", "//", 1);
    // Extra slashes are no dot component, so this spelling of the root comes back unchanged.
    EXPECT_EQ(support::current_directory(), "//");
}

// The table once more through expand_path itself, run in a real directory
// ending in /home/u: relative rows land below it, absolute rows ignore it.
TEST_F(CurrentDirectory, TableOfExpansionsThroughExpandPath) {
    const std::string home = directory_ + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home + "/u").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((home + "/u").c_str()), 0);
    ::unsetenv("PWD");
    for (const Expansion& row : expansions) {
        const std::string written = row.written;
        const std::string expanded = row.expanded;
        const bool absolute = written.starts_with("/");
        // Drops only "../../..", which the table ends at the real root. "a/../.." stays, since it
        // ends at directory_ + "/home".
        if (!absolute && !expanded.starts_with("/home")) continue;  // would climb above the real directory
        EXPECT_EQ(support::expand_path(written), absolute ? expanded : directory_ + expanded)
            << "written: '" << row.written << "'";
    }
    ASSERT_EQ(::chdir(directory_.c_str()), 0);
    ::rmdir((home + "/u").c_str());
    ::rmdir(home.c_str());
}

TEST_F(CurrentDirectory, RemovedWorkingDirectoryIsAnError) {
    ::unsetenv("PWD");
    // Linux lets a process remove its own working directory while it is empty; getcwd then fails
    // with ENOENT.
    ASSERT_EQ(::rmdir(directory_.c_str()), 0);
    const fixtures::Raised error = fixtures::raised_by([] { support::current_directory(); });
    EXPECT_EQ(error.message, "Error getting current directory: './': No such file or directory");
    EXPECT_EQ(error.kind, support::FileErrorKind::not_found);
    // An absolute path fails too, though its result would not contain the base: expand_path needs
    // the current directory in either case.
    EXPECT_THROW(support::expand_path("/absolute"), support::FileError);
}

}  // namespace
