/*
 * Checks when current_directory believes the PWD variable and when it uses the system's answer,
 * and how expand_path builds on the result. PWD is returned as written if it is absolute, names
 * the directory the process is in and has no "." or ".." component. Working directory and
 * environment belong to the whole process: the fixture enters its scratch directory before each
 * test, and each test sets or clears PWD before it asks.
 */
#include "support/files/working_directory.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/errors.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"
#include "tests/fixtures/working_directory.h"

namespace {

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::chdir(directory_.c_str()), 0); }
    fixtures::TempDir scratch_;
    // Built from scratch_, so it must be declared after it. Tests compare it with the path the
    // system reports, which holds only if the scratch path runs through no symbolic link.
    const std::string directory_ = scratch_.path();

private:
    // Declared last, so it is built before SetUp changes directory and destroyed before the
    // scratch directory's member.
    const fixtures::SavedWorkingDirectory saved_;
};

TEST_F(CurrentDirectory, PwdNamingDotIsKeptByteForByte) {
    ::setenv("PWD", (directory_ + "//").c_str(), 1);
    EXPECT_EQ(support::current_directory(), directory_ + "//");
    // Expansion cleans the base: the doubled slash shrinks to one, and that one stays because the
    // base ended in a slash.
    EXPECT_EQ(support::expand_path(""), directory_ + "/");
}

TEST_F(CurrentDirectory, PwdThroughALinkClimbsTheWrittenPath) {
    ASSERT_EQ(::mkdir((directory_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((directory_ + "/sub").c_str(), (directory_ + "/link").c_str()), 0);
    // The process is in sub while PWD says link. Both lead to the same directory, so the written
    // form is kept.
    ASSERT_EQ(::chdir((directory_ + "/sub").c_str()), 0);
    ::setenv("PWD", (directory_ + "/link").c_str(), 1);
    EXPECT_EQ(support::current_directory(), directory_ + "/link");
    EXPECT_EQ(support::expand_path("x/.."), directory_ + "/link");
    // The last written component, "link", is dropped as text.
    EXPECT_EQ(support::expand_path(".."), directory_);
}

TEST_F(CurrentDirectory, PwdUnsetRelativeOrElsewhereFallsBackToTheSystem) {
    // Each value fails in its own way: the first two are not absolute, "/" exists but is another
    // directory, and the last does not exist.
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
    // True where the answer is pwd as written, doubled and trailing slashes included; false where
    // it is the plain path of working_directory.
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
    // mkdir makes one level at a time, so parents come before children. Names such as "/..y" and
    // "/..." are ordinary directories that merely begin with dots.
    for (const char* level : {"/a", "/a/b", "/a/b/c", "/.x", "/..y", "/...", "/a/b.", "/a/.b"})
        ASSERT_EQ(::mkdir((directory_ + level).c_str(), 0755), 0) << level;
    for (const PwdValue& row : pwd_values) {
        const std::string working = directory_ + row.working_directory;
        ASSERT_EQ(::chdir(working.c_str()), 0) << working;
        const std::string pwd = directory_ + row.pwd;
        ::setenv("PWD", pwd.c_str(), 1);
        // With PWD ending in "/a/../a/b" the answer ends in "/a/b", although both name the same
        // place; "//a//b" comes back unchanged.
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
    // Without a dot component "//" is believed, so it is not shortened to "/".
    EXPECT_EQ(support::current_directory(), "//");
}

// Relative paths land below the directory the process is in (here one
// ending in /home/u), absolute ones ignore it.
TEST_F(CurrentDirectory, ExpandPathTakesRelativePathsAgainstIt) {
    const std::string home = directory_ + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home + "/u").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((home + "/u").c_str()), 0);
    ::unsetenv("PWD");
    // The process is in home/u below the scratch directory, so "a/../.." enters a, leaves it and
    // climbs once more, to home. "~" is an ordinary name here.
    const std::pair<const char*, std::string> expansions[] = {
        {"", directory_ + "/home/u"},
        {".", directory_ + "/home/u"},
        {"./", directory_ + "/home/u/"},
        {"a//b/./c/", directory_ + "/home/u/a/b/c/"},
        {"a/../..", directory_ + "/home"},
        {"~/a", directory_ + "/home/u/~/a"},
        {"/..", "/"},
        {"/a/b/../", "/a/"},
    };
    for (const auto& [written, expanded] : expansions)
        EXPECT_EQ(support::expand_path(written), expanded) << "written: '" << written << "'";
    // Leaves the directory before removing it, then the inner one goes before the outer, because
    // rmdir takes only empty directories.
    ASSERT_EQ(::chdir(directory_.c_str()), 0);
    ::rmdir((home + "/u").c_str());
    ::rmdir(home.c_str());
}

TEST_F(CurrentDirectory, RemovedWorkingDirectoryIsAnError) {
    ::unsetenv("PWD");
    // Linux lets an empty directory be removed while a process is in it; asking for the working
    // directory then fails with ENOENT.
    ASSERT_EQ(::rmdir(directory_.c_str()), 0);
    const fixtures::Raised error = fixtures::raised_by([] { support::current_directory(); });
    EXPECT_EQ(error.message, "Error getting current directory: './': No such file or directory");
    EXPECT_EQ(error.kind, support::FileErrorKind::not_found);
    // Even an absolute path throws, though it needs no base: the current directory is asked for
    // regardless of what the path is.
    EXPECT_THROW(support::expand_path("/absolute"), support::FileError);
}

}  // namespace
