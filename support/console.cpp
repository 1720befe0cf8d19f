/*
 * Writes text to standard output and standard error and decides whether it may be coloured. A
 * terminal is reopened on a descriptor of its own and written to without buffering; any other
 * target gets complete lines at once, while an unfinished line waits in a buffer. Both streams are
 * process-wide and are set up together, on first use if not earlier. The colour decision rests on
 * both of them and on the environment, and is taken once.
 */
#include "support/console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "support/descriptor_io.h"
#include "support/errors.h"

namespace support {

namespace {

// Lowest descriptor for a reopened terminal: a standard descriptor that was
// closed at start must stay closed, or the other stream would take it over.
constexpr int first_private_descriptor = 3;

// The terminal on a descriptor, opened anew, or none.
FileDescriptor reopen_terminal(int descriptor) {
    // Fails for anything that is not a terminal, and the empty result tells the caller to keep the
    // original descriptor.
    char name[256];
    if (::ttyname_r(descriptor, name, sizeof name) != 0) return FileDescriptor();
    // O_NOCTTY keeps the open from making this the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    FileDescriptor opened(::open(name, O_RDWR | O_CLOEXEC | O_NOCTTY));
    // If standard input was closed at start, open may return 0; the duplicate then gets the lowest
    // free number from 3 up.
    if (!opened.is_open() || opened.get() >= first_private_descriptor) return opened;
    return FileDescriptor(::fcntl(opened.get(), F_DUPFD_CLOEXEC, first_private_descriptor));
}

}  // namespace

Stream Stream::on_descriptor(int descriptor, std::string name) {
    // Serves as a probe too: a negative result marks the stream as closed.
    const int flags = ::fcntl(descriptor, F_GETFL);
    FileDescriptor terminal = flags < 0 ? FileDescriptor() : reopen_terminal(descriptor);
    const bool reopened = terminal.is_open();
    Stream stream(reopened ? terminal.get() : descriptor, reopened ? Mode::unbuffered : Mode::line_flushed,
                  std::move(name));
    // The stream writes through the bare number taken above, so it must also own the reopened
    // descriptor to keep that number open.
    stream.reopened_terminal_ = std::move(terminal);
    stream.closed_ = flags < 0;
    stream.on_terminal_ = flags >= 0 && ::isatty(descriptor);
    // A reopened terminal was opened for reading and writing, so the access mode of the original
    // no longer matters.
    stream.read_only_ = flags >= 0 && !reopened && (flags & O_ACCMODE) == O_RDONLY;
    return stream;
}

Stream::Stream(int descriptor, Mode mode, std::string name)
    : descriptor_(descriptor), mode_(mode), name_(std::move(name)) {}

void Stream::check_writable() const {
    if (closed_) throw IOError("Closed stream", EBADF);
    if (read_only_) throw IOError("File not open for writing", EBADF);
}

void Stream::write(std::string_view bytes) {
    if (closed_) throw IOError("Closed stream", EBADF);
    // An empty write thus fails on a closed stream but passes on a read-only one.
    if (bytes.empty()) return;
    check_writable();
    if (mode_ == Mode::unbuffered) return hand_over(bytes);
    // A lone line feed joins the pending text, so "abc" and then "\n" leave in one flush as
    // "abc\n".
    if (bytes.size() == 1) return write_byte(bytes.front());

    if (const void* last_break = ::memrchr(bytes.data(), '\n', bytes.size())) {
        // For "a\nb\nc" the last break is at 3, so four bytes go out now and "c" stays behind.
        const auto line_end = static_cast<size_t>(static_cast<const char*>(last_break) - bytes.data()) + 1;
        // Older pending bytes must leave first, or the output would change order.
        flush();
        hand_over(bytes.substr(0, line_end));
        bytes.remove_prefix(line_end);
    }
    if (bytes.size() >= stream_buffer_size) {
        flush();
        return hand_over(bytes);
    }
    // The text is shorter than the buffer by now, so it fits once the buffer is empty.
    if (bytes.size() > stream_buffer_size - pending_) flush();
    append(bytes);
}

void Stream::write_byte(char byte) {
    if (pending_ == stream_buffer_size) flush();
    append(std::string_view(&byte, 1));
    if (byte == '\n') flush();
}

// Callers make sure that there is room. The buffer is allocated on the first use, so an unbuffered
// stream goes without one.
void Stream::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!buffer_) buffer_ = std::make_unique<char[]>(stream_buffer_size);
    std::memcpy(buffer_.get() + pending_, bytes.data(), bytes.size());
    pending_ += bytes.size();
}

void Stream::flush() {
    if (pending_ == 0) return;
    check_writable();
    size_t done = 0;
    try {
        hand_over(std::string_view(buffer_.get(), pending_), done);
    } catch (const IOError&) {
        // What the system did not take stays pending for the final flush.
        std::memmove(buffer_.get(), buffer_.get() + done, pending_ - done);
        // With 100 bytes pending and 40 taken, the other 60 now stand at the front. The ranges may
        // overlap, hence memmove.
        pending_ -= done;
        throw;
    }
    pending_ = 0;
}

void Stream::hand_over(std::string_view bytes) {
    size_t done = 0;
    hand_over(bytes, done);
}

// Reports through done how many bytes were taken, even when it throws, which lets flush() keep the
// rest.
void Stream::hand_over(std::string_view bytes, size_t& done) {
    const int error_number = write_fully(descriptor_, bytes, done);
    if (error_number == 0) return;
    if (error_number == EBADF) throw IOError("File not open for writing", error_number);
    throw io_error("write", error_number, name_);
}

namespace {

std::optional<Stream> output_stream;
std::optional<Stream> error_stream;

enum class ColourDecision { not_taken, on, off };
ColourDecision colour_decision = ColourDecision::not_taken;

bool environment_allows_colour() {
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) return false;
    const char* no_color = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set.
    return !no_color || no_color[0] == '\0';
}

const char* start_sequence(Colour colour) {
    switch (colour) {
    case Colour::bold: return "\x1b[1m";
    case Colour::red: return "\x1b[31m";
    case Colour::yellow: return "\x1b[33m";
    }
    return "";
}

}  // namespace

void setup_standard_streams() {
    output_stream.emplace(Stream::on_descriptor(STDOUT_FILENO, "standard output"));
    error_stream.emplace(Stream::on_descriptor(STDERR_FILENO, "standard error"));
}

Stream& standard_output() {
    // Either accessor sets up both streams.
    if (!output_stream) setup_standard_streams();
    return *output_stream;
}

Stream& standard_error() {
    if (!error_stream) setup_standard_streams();
    return *error_stream;
}

void puts(std::string_view text) {
    Stream& out = standard_output();
    out.write(text);
    // Empty text still gives an empty line, and text that ends in a line feed gets no second one.
    if (text.empty() || text.back() != '\n') out.write("\n");
}

void puts_value(std::string_view printed) {
    Stream& out = standard_output();
    out.write(printed);
    // Unlike puts(), this adds a line feed even after text that already ends in one.
    out.write("\n");
}

void print(std::string_view text) { standard_output().write(text); }

bool colour_enabled() {
    // Later changes to TERM or NO_COLOR have no effect once the decision is stored.
    if (colour_decision == ColourDecision::not_taken) {
        const bool on =
            standard_output().on_terminal() && standard_error().on_terminal() && environment_allows_colour();
        colour_decision = on ? ColourDecision::on : ColourDecision::off;
    }
    return colour_decision == ColourDecision::on;
}

Coloured::Coloured(std::string value, Colour colour, bool colour_on)
    : value_(std::move(value)), colour_(colour), colour_on_(colour_on) {}

std::string Coloured::printed() const {
    // Without colour the closing reset is left out as well, so the value comes back unchanged.
    if (!colour_on_) return value_;
    return start_sequence(colour_) + value_ + "\x1b[0m";
}

Coloured bold(std::string_view value) { return Coloured(std::string(value), Colour::bold, colour_enabled()); }
Coloured red(std::string_view value) { return Coloured(std::string(value), Colour::red, colour_enabled()); }
Coloured yellow(std::string_view value) { return Coloured(std::string(value), Colour::yellow, colour_enabled()); }

void puts(const Coloured& value) { puts_value(value.printed()); }

std::string& operator+=(std::string& text, const Coloured& value) { return text += value.printed(); }

}  // namespace support
