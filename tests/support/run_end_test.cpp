/*
 * Passes prepared exceptions to end_after_error and reads back the bytes that reached the
 * descriptors. The report goes to the error stream, and pending standard output follows it; if the
 * report cannot be written, descriptor 2 gets a message about that failure and the pending output
 * stays unwritten. Temporary files and a pseudo-terminal stand in for the real streams because the
 * order seen depends on buffering: dots wait on a line-flushed stream but go out at once on a
 * terminal.
 */
#include "support/run_end.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "support/console.h"
#include "support/errors.h"
#include "tests/fixtures/captured_output.h"

namespace {

using support::Stream;

// An error ending the run while progress dots are pending, with both streams
// on one file: the report is written first and the dots follow it.
TEST(ErrorReport, ReportStandsBeforePendingDots) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int descriptor = ::fileno(file);
    Stream out(descriptor, Stream::Mode::line_flushed, "standard output");
    // A duplicated descriptor shares its file offset with the original, so the two streams write
    // one after the other instead of over each other.
    Stream err(::dup(descriptor), Stream::Mode::line_flushed, "standard error");
    // Without a newline the dots stay in the line-flushed buffer, so they are still pending when
    // the error arrives.
    out.write(".");
    out.write(".");
    const std::exception_ptr error =
        std::make_exception_ptr(support::FileError("Error reading directory entries", EIO, "/s"));
    EXPECT_EQ(support::end_after_error(error, out, err), 1);
    EXPECT_EQ(fixtures::read_all(descriptor),
              "Unhandled exception: Error reading directory entries: '/s': Input/output error (FileError)\n..");
    ::close(err.descriptor());
    std::fclose(file);
}

// Descriptor 2 a file while it lives.
class ErrorDescriptorOnFile {
public:
    // The duplicate of descriptor 2 is taken in the initializer, before dup2 replaces it;
    // afterwards the original could no longer be restored.
    ErrorDescriptorOnFile() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~ErrorDescriptorOnFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }
    // A copy would restore descriptor 2 and close the same file and descriptor a second time.
    ErrorDescriptorOnFile(const ErrorDescriptorOnFile&) = delete;
    ErrorDescriptorOnFile& operator=(const ErrorDescriptorOnFile&) = delete;
    std::string text() const { return fixtures::read_all(::fileno(file_)); }

private:
    std::FILE* file_;
    int saved_;
};

// When the report cannot be written, the failure to write it goes straight
// to descriptor 2, and the bytes pending on standard output are not flushed.
TEST(ErrorReport, ReportThatCannotBeWrittenFallsBackToDescriptorTwo) {
    const ErrorDescriptorOnFile descriptor_two;
    std::FILE* out_file = std::tmpfile();
    Stream out(::fileno(out_file), Stream::Mode::line_flushed, "standard output");
    // Duplicating and closing yields a number that is not open. Nothing may open a descriptor
    // between here and the report, or the number would be valid again; that is why out_file is
    // opened first.
    const int closed = ::dup(0);
    ::close(closed);
    Stream err = Stream::on_descriptor(closed, "standard error");
    out.write("..");
    const std::exception_ptr error =
        std::make_exception_ptr(support::FileError("Error reading directory entries", EIO, "/s"));
    EXPECT_EQ(support::end_after_error(error, out, err), 1);
    // The text names the failed write, not the directory error that the report was about.
    EXPECT_EQ(descriptor_two.text(), "Unhandled exception: Closed stream (IOError)\n  (no backtrace)\n");
    EXPECT_EQ(fixtures::read_all(::fileno(out_file)), "");
    EXPECT_EQ(out.pending(), 2u);
    std::fclose(out_file);
}

// On a terminal the dots were written at once; the report starts right
// after them, on the same line.
TEST(ErrorReport, OnATerminalTheReportFollowsTheDotsOnTheirLine) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Raw mode turns off output processing. Otherwise the terminal would turn "\n" into "\r\n" and
    // the bytes read from the master would differ from those written.
    termios modes;
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    {
        // The inner scope ends both streams before the slave they share is closed.
        Stream out = Stream::on_descriptor(slave, "standard output");
        Stream err = Stream::on_descriptor(slave, "standard error");
        // The test means something only if both streams see a terminal; otherwise the dots would
        // be held back.
        ASSERT_TRUE(out.on_terminal() && err.on_terminal());
        out.write(".");
        out.write(".");
        const std::exception_ptr error =
            std::make_exception_ptr(support::FileError("Error reading directory entries", EIO, "/s"));
        EXPECT_EQ(support::end_after_error(error, out, err), 1);
    }
    ::close(slave);
    const std::string expected =
        "..Unhandled exception: Error reading directory entries: '/s': Input/output error (FileError)\n";
    std::string got;
    char buffer[256];
    // The text may arrive in pieces, so reading goes on until the expected length is there. With
    // the slave closed, a master that has run dry makes read fail on Linux, so output that is too
    // short ends the loop instead of blocking it.
    while (got.size() < expected.size()) {
        const ssize_t read = ::read(master, buffer, sizeof buffer);
        if (read <= 0) break;
        got.append(buffer, static_cast<size_t>(read));
    }
    EXPECT_EQ(got, expected);
    ::close(master);
}

// Both streams share one file and nothing is pending on standard output, so the text returned is
// the report alone.
std::string report_of(const std::exception_ptr& error) {
    std::FILE* file = std::tmpfile();
    Stream out(::fileno(file), Stream::Mode::line_flushed, "standard output");
    Stream err(::fileno(file), Stream::Mode::line_flushed, "standard error");
    support::end_after_error(error, out, err);
    const std::string text = fixtures::read_all(::fileno(file));
    std::fclose(file);
    return text;
}

TEST(ErrorReport, ReportForms) {
    EXPECT_EQ(report_of(std::make_exception_ptr(support::NamedError("InvalidOption", "Invalid option: -x"))),
              "Unhandled exception: Invalid option: -x (InvalidOption)\n");
    // An empty message keeps its place, which leaves two spaces before the kind.
    EXPECT_EQ(report_of(std::make_exception_ptr(support::NamedError("Empty", ""))), "Unhandled exception:  (Empty)\n");
    // The kind in parentheses follows the error number: ENOENT gives FileNotFound and EACCES
    // AccessDenied, while the EIO used above stays FileError.
    EXPECT_EQ(report_of(std::make_exception_ptr(support::FileError("Error opening directory", ENOENT, "/s"))),
              "Unhandled exception: Error opening directory: '/s': No such file or directory (FileNotFound)\n");
    EXPECT_EQ(report_of(std::make_exception_ptr(support::io_error("write", EPIPE, "standard output"))),
              "Unhandled exception: write (standard output): Broken pipe (IOError)\n");
    // The chain is built from the inside out, each error taking its cause as the last argument.
    // The report runs the other way, outermost first, with one "Caused by:" line for each cause.
    const std::exception_ptr inner = std::make_exception_ptr(support::FileError("Error deleting file", EACCES, "/x"));
    const std::exception_ptr middle = std::make_exception_ptr(support::NamedError("Middle", "middle", inner));
    EXPECT_EQ(report_of(std::make_exception_ptr(support::NamedError("Outer", "outer", middle))),
              "Unhandled exception: outer (Outer)\n"
              "Caused by: middle (Middle)\n"
              "Caused by: Error deleting file: '/x': Permission denied (AccessDenied)\n");
}

}  // namespace
