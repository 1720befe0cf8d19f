#include "support/console.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/run_end.h"
#include "tests/fixtures/captured_output.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/raised.h"

namespace {

using support::Stream;

// A pipe whose reader never blocks, so a test sees exactly what was handed over.
class Pipe {
public:
    // Writer and reader are the same thread, so neither end may wait for the other. The
    // non-blocking reader lets take() return on an empty pipe, and the capacity request of 1 << 20
    // = 1048576 bytes makes room for writes larger than the stream's buffer.
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        reader_ = ends[0];
        writer_ = ends[1];
        ::fcntl(reader_, F_SETFL, O_NONBLOCK);
        ::fcntl(reader_, F_SETPIPE_SZ, 1 << 20);
    }
    // Works whether or not the test has already closed the reader, because close_reader() does
    // nothing the second time.
    ~Pipe() {
        close_reader();
        ::close(writer_);
    }
    int writer() const { return writer_; }
    int reader() const { return reader_; }
    // The reset to -1 matters: the system may give the same number to a later descriptor, and a
    // second close would then hit that one.
    void close_reader() {
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
    }
    // Everything handed over since the last call.
    std::string take() {
        std::string text;
        char buffer[65536];
        // The loop ends on 0 (the writer is closed) or on -1, which is what a non-blocking read
        // gives for a pipe that is empty but still open.
        ssize_t got;
        while ((got = ::read(reader_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    int reader_ = -1;
    int writer_ = -1;
};

// Edge cases are written relative to the real buffer size, so they stay on the edge if that size
// changes.
constexpr std::size_t size = support::stream_buffer_size;

class LineFlushedStream : public ::testing::Test {
protected:
    // Declared before the stream, so it is built first and destroyed last: the stream's descriptor
    // is open for the stream's whole life.
    Pipe pipe;
    Stream stream{pipe.writer(), Stream::Mode::line_flushed, "standard output"};
};

TEST_F(LineFlushedStream, PartialLineWaitsForItsLineBreak) {
    stream.write("...");
    stream.write(".");
    EXPECT_EQ(pipe.take(), "");
    EXPECT_EQ(stream.pending(), 4u);
    stream.write("\n");
    EXPECT_EQ(pipe.take(), "....\n");
    EXPECT_EQ(stream.pending(), 0u);
}

// The last line break decides, not the first: the two pending dots leave with "a\nb\n", and the 4
// bytes of "rest" wait for the flush.
TEST_F(LineFlushedStream, PieceIsHandedOverUpToItsLastLineBreak) {
    stream.write("..");
    stream.write("a\nb\nrest");
    EXPECT_EQ(pipe.take(), "..a\nb\n");
    EXPECT_EQ(stream.pending(), 4u);
    stream.flush();
    EXPECT_EQ(pipe.take(), "rest");
}

TEST_F(LineFlushedStream, EmptyPieceDoesNothing) {
    stream.write("");
    stream.flush();
    EXPECT_EQ(pipe.take(), "");
}

// A piece as long as the buffer is not held back even without a line break. The two dots written
// earlier still have to come out ahead of it.
TEST_F(LineFlushedStream, LongPieceWithoutLineBreakGoesStraightThrough) {
    stream.write("..");
    const std::string long_piece(size, 'x');
    stream.write(long_piece);
    EXPECT_EQ(pipe.take(), ".." + long_piece);
    EXPECT_EQ(stream.pending(), 0u);
}

// Filling the buffer exactly does not hand it over: size - 10 and 10 bytes leave size bytes
// pending. The next piece pushes those out and waits alone, which leaves 2 bytes.
TEST_F(LineFlushedStream, PieceThatDoesNotFitHandsOverThePendingBytesFirst) {
    const std::string first(size - 10, 'a');
    stream.write(first);
    EXPECT_EQ(pipe.take(), "");
    stream.write(std::string(10, 'b'));  // fits exactly
    EXPECT_EQ(pipe.take(), "");
    EXPECT_EQ(stream.pending(), size);
    stream.write("cc");
    EXPECT_EQ(pipe.take(), first + std::string(10, 'b'));
    EXPECT_EQ(stream.pending(), 2u);
}

// substr(1) is one byte short of the buffer, so the second write fills it and the third finds no
// room. The full buffer goes out and the third dot becomes the one pending byte.
TEST_F(LineFlushedStream, SingleByteIntoAFullBuffer) {
    const std::string full(size, '.');
    stream.write(full.substr(1));
    stream.write(".");
    EXPECT_EQ(pipe.take(), "");
    stream.write(".");
    EXPECT_EQ(pipe.take(), full);
    EXPECT_EQ(stream.pending(), 1u);
}

// Each row: the pieces that leave bytes pending, one more piece, then what
// the system received (compared by size and bytes) and what stays pending.
TEST(LineFlushedStreamEdges, TableOfPieces) {
    struct Row {
        const char* what;
        std::vector<std::string> pending;
        std::string piece;
        std::string handed_over;
        std::size_t left;
    };
    const std::string almost(size - 1, 'x');
    const std::string whole(size, 'x');
    // The part after the last line break follows the same size rule as a piece of its own. With
    // ".." pending, "a\n" plus size - 1 bytes hands over "..a\n" and keeps size - 1; with size
    // bytes after the line break, everything goes out and 0 stay.
    const Row rows[] = {
        {"one byte short of the buffer waits", {}, almost, "", size - 1},
        {"a whole buffer goes straight through", {}, whole, whole, 0},
        {"a line, then a whole buffer", {".."}, "a\n" + whole, "..a\n" + whole, 0},
        {"a line, then one byte short", {".."}, "a\n" + almost, "..a\n", size - 1},
        {"fits the room left exactly", {"."}, almost, "", size},
        {"one byte too many for the room left", {".."}, almost, "..", size - 1},
        {"a line break into a full buffer", {almost, "."}, "\n", almost + ".\n", 0},
        {"a dot into a full buffer", {almost, "."}, ".", almost + ".", 1},
        {"a text ending with its line break", {".."}, "a\n", "..a\n", 0},
    };
    for (const Row& row : rows) {
        // A new pipe and stream for each row, so pending bytes of one row cannot leak into the
        // next.
        Pipe pipe;
        Stream stream{pipe.writer(), Stream::Mode::line_flushed, "standard output"};
        for (const std::string& piece : row.pending) stream.write(piece);
        // The preparing pieces must all still be pending; otherwise the row would not test the
        // state it describes, so the test stops here.
        ASSERT_EQ(pipe.take().size(), 0u) << row.what;
        stream.write(row.piece);
        const std::string handed_over = pipe.take();
        EXPECT_EQ(handed_over.size(), row.handed_over.size()) << row.what;
        // Compared through a bool because a failed EXPECT_EQ would print both strings, which can
        // be longer than the buffer.
        EXPECT_TRUE(handed_over == row.handed_over) << row.what;
        EXPECT_EQ(stream.pending(), row.left) << row.what;
    }
}

TEST_F(LineFlushedStream, RefusedWriteNamesTheStreamAndKeepsThePendingBytes) {
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process.
    // The write returns EPIPE only while that signal is ignored, blocked or handled.
    support::ignore_broken_pipes();
    stream.write("...");
    pipe.close_reader();
    const fixtures::Raised error = fixtures::raised_by([&] { stream.write("\n"); });
    EXPECT_EQ(error.message, "write (standard output): Broken pipe");
    EXPECT_EQ(error.error_number, EPIPE);
    // Three dots and the line break: the byte that set off the refused write is kept as well.
    EXPECT_EQ(stream.pending(), 4u);
}

// Files may grow to `bytes` for one scope: a write across the limit takes
// the bytes below it, and the next one fails with EFBIG.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit drops, since its default action would end the process
    // instead of letting write fail with EFBIG. The limit holds for the whole process, so keep the
    // scope short.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. Lowering the hard limit too would keep an unprivileged
        // process from raising it again in the destructor.
        const rlimit limit{bytes, saved_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undone in reverse order: the limit goes first, so the signal is still ignored for as long as
    // the low limit is in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

// The system takes part of the pending bytes, then refuses the rest: only
// the rest stays pending, so the final flush neither repeats nor drops a byte.
TEST(LineFlushedStreamFailure, PartlyTakenBytesAreNotHandedOverAgain) {
    fixtures::TempDir scratch;
    const std::string path = scratch / "out";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    Stream stream{descriptor, Stream::Mode::line_flushed, "standard output"};
    std::string line;
    // The letters repeat every 26 bytes, so a repeated or dropped stretch at the cut shows up as a
    // shifted sequence.
    for (int i = 0; i < 150; ++i) line += static_cast<char>('a' + i % 26);
    stream.write(line);
    {
        // 150 letters and the line break make 151 bytes. The file takes 100 of them and the next
        // attempt fails, which leaves 151 - 100 = 51 pending.
        const FileSizeLimit limit(100);
        const fixtures::Raised error = fixtures::raised_by([&] { stream.write("\n"); });
        EXPECT_EQ(error.message, "write (standard output): File too large");
        EXPECT_EQ(error.error_number, EFBIG);
        EXPECT_EQ(stream.pending(), 51u);
        EXPECT_EQ(fixtures::read_file(path), line.substr(0, 100));
    }
    // The limit ended with the scope above, so the remaining 51 bytes can now follow the 100
    // already in the file.
    stream.flush();
    EXPECT_EQ(stream.pending(), 0u);
    EXPECT_EQ(fixtures::read_file(path), line + "\n");
    ::close(descriptor);
}

TEST(StreamSetUp, ClosedDescriptor) {
    const int descriptor = ::dup(0);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    Stream stream = Stream::on_descriptor(descriptor, "standard output");
    EXPECT_FALSE(stream.on_terminal());
    EXPECT_EQ(fixtures::raised_by([&] { stream.write("x"); }).message, "Closed stream");
    stream.flush();  // nothing pending: no error
}

TEST(StreamSetUp, DescriptorOpenForReadingOnly) {
    Pipe pipe;
    Stream stream = Stream::on_descriptor(pipe.reader(), "standard output");
    EXPECT_FALSE(stream.on_terminal());
    EXPECT_EQ(fixtures::raised_by([&] { stream.write("x\n"); }).message, "File not open for writing");
}

TEST(StreamSetUp, PipeIsLineFlushed) {
    Pipe pipe;
    Stream stream = Stream::on_descriptor(pipe.writer(), "test");
    EXPECT_FALSE(stream.on_terminal());
    EXPECT_EQ(stream.descriptor(), pipe.writer());
}

// The stream owns the terminal it opened anew, and closes it when it goes.
TEST(StreamSetUp, TerminalIsOpenedAnewAndUnbuffered) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int reopened = -1;
    {
        Stream stream = Stream::on_descriptor(slave, "test");
        reopened = stream.descriptor();
        EXPECT_TRUE(stream.on_terminal());
        EXPECT_NE(stream.descriptor(), slave);
        EXPECT_GE(stream.descriptor(), 3);
        stream.write(".");
        EXPECT_EQ(stream.pending(), 0u);
        char byte = 0;
        EXPECT_EQ(::read(master, &byte, 1), 1);
        EXPECT_EQ(byte, '.');
    }
    EXPECT_EQ(::fcntl(reopened, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    ::close(slave);
    ::close(master);
}

// The start and reset sequences surround the whole text, line breaks included, and appear even
// around an empty text. With the last argument false the text comes out bare.
TEST(Coloured, PrintedForms) {
    EXPECT_EQ(support::Coloured("v", support::Colour::bold, true).printed(), "\x1b[1mv\x1b[0m");
    EXPECT_EQ(support::Coloured("v", support::Colour::red, true).printed(), "\x1b[31mv\x1b[0m");
    EXPECT_EQ(support::Coloured("v", support::Colour::yellow, true).printed(), "\x1b[33mv\x1b[0m");
    EXPECT_EQ(support::Coloured("", support::Colour::red, true).printed(), "\x1b[31m\x1b[0m");
    EXPECT_EQ(support::Coloured("\nv\n", support::Colour::red, true).printed(), "\x1b[31m\nv\n\x1b[0m");
    EXPECT_EQ(support::Coloured("\nv\n", support::Colour::red, false).printed(), "\nv\n");
    std::string text = "a ";
    text += support::Coloured("b", support::Colour::yellow, true);
    EXPECT_EQ(text, "a \x1b[33mb\x1b[0m");
}

// puts adds a line break unless the text already ends with one: "a" gives "a\n" and "b\n" stays as
// it is. A Coloured argument and puts_value get one added regardless, so "d\n" becomes "d\n\n".
// print adds nothing, which is why ".", "c" and "d" share a line.
TEST(Puts, LineBreakRules) {
    fixtures::CapturedOutput output;
    support::puts("");
    support::puts("a");
    support::puts("b\n");
    support::print(".");
    support::print("c");
    support::puts(support::Coloured("d\n", support::Colour::red, false));
    support::puts_value("e\n");
    EXPECT_EQ(output.text(), "\na\nb\n.cd\n\ne\n\n");
}

}  // namespace
