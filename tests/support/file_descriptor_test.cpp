/*
 * Checks what becomes of a descriptor as its owner is destroyed, closed, moved, assigned to or
 * released. The tests keep the raw number and ask the system about it, since the owner no longer
 * holds it afterwards.
 */
#include "support/file_descriptor.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// F_GETFD fails on a closed number, but the system may hand that number out again, so a test asks
// before it opens anything else.
bool is_open_descriptor(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileDescriptor, ClosesOnceAtDestruction) {
    const int raw = open_null();
    { support::FileDescriptor owner(raw); }
    EXPECT_FALSE(is_open_descriptor(raw));
}

TEST(FileDescriptor, CloseReportsSuccessThenHoldsNothing) {
    const int raw = open_null();
    support::FileDescriptor owner(raw);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(owner.is_open());
    EXPECT_FALSE(is_open_descriptor(raw));
    EXPECT_EQ(owner.close(), 0);  // nothing left to close
}

TEST(FileDescriptor, CloseReportsTheErrorNumber) {
    support::FileDescriptor owner(1000000);  // never an open descriptor
    EXPECT_EQ(owner.close(), EBADF);
    EXPECT_FALSE(owner.is_open());
}

TEST(FileDescriptor, MoveHandsOverAndReleaseGivesUp) {
    const int raw = open_null();
    support::FileDescriptor first(raw);
    support::FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.get(), raw);
    support::FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_EQ(third.release(), raw);
    EXPECT_FALSE(third.is_open());
    EXPECT_TRUE(is_open_descriptor(raw));
    ::close(raw);
}

TEST(FileDescriptor, MoveAssignmentClosesWhatItHeld) {
    const int held = open_null();
    support::FileDescriptor owner(held);
    // The new descriptor is opened while held is still open, so it gets another number and cannot
    // make held look open.
    owner = support::FileDescriptor(open_null());
    EXPECT_FALSE(is_open_descriptor(held));
}

}  // namespace
