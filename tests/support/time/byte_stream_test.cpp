#include "support/time/byte_stream.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

// Should a FIFO or a terminal take the place of a zone file after its status
// was taken, neither opening nor reading it keeps the run waiting.
TEST(FileStream, FifoAndTerminalNeverKeepItWaiting) {
    const fixtures::TempDir directory;
    const std::string fifo = directory / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    support::FileStream fifo_stream(fifo);  // no writer
    char byte = 0;
    EXPECT_EQ(fifo_stream.read(&byte, 1), 0u);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);  // a writer that writes nothing
    EXPECT_EQ(fixtures::raised_by([&] { fifo_stream.read(&byte, 1); }).message,
              "read (" + fifo + "): Resource temporarily unavailable");
    ::close(writer);

    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminal_path = ::ptsname(terminal);
    support::FileStream terminal_stream(terminal_path);  // nothing typed
    EXPECT_EQ(fixtures::raised_by([&] { terminal_stream.read(&byte, 1); }).message,
              "read (" + terminal_path + "): Resource temporarily unavailable");
    ::close(terminal);
}

}  // namespace
