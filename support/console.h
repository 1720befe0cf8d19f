#pragma once
// The two standard streams and coloured text.
//
// A stream on a terminal writes every piece at once; any other stream hands
// each complete line to the system as soon as its line break is written and
// keeps a partial line in a 32768-byte buffer.
#include <memory>
#include <string>
#include <string_view>

#include "support/file_descriptor.h"

namespace support {

inline constexpr std::size_t stream_buffer_size = 32768;

class Stream {
public:
    enum class Mode { unbuffered, line_flushed };

    // Sets a stream up on a descriptor: a terminal is opened anew (the stream
    // owns that descriptor) and written unbuffered; anything else is written
    // line-flushed. `name` names the stream in write errors.
    static Stream on_descriptor(int descriptor, std::string name);
    // A stream with a given mode, for a descriptor that is known to be open
    // and that the caller keeps.
    Stream(int descriptor, Mode mode, std::string name);

    // Writes a piece of bytes; raises IOError when the system refuses them.
    void write(std::string_view bytes);
    // Hands all pending bytes to the system.
    void flush();

    // Whether the descriptor the stream was set up from is a terminal (even
    // when the device could not be opened anew); read by the colour decision.
    bool on_terminal() const noexcept { return on_terminal_; }
    int descriptor() const noexcept { return descriptor_; }
    std::size_t pending() const noexcept { return pending_; }

private:
    void write_byte(char byte);
    void append(std::string_view bytes);
    void hand_over(std::string_view bytes);
    void hand_over(std::string_view bytes, std::size_t& done);
    void check_writable() const;

    FileDescriptor reopened_terminal_;
    int descriptor_;
    Mode mode_;
    std::string name_;
    bool closed_ = false;
    bool read_only_ = false;
    bool on_terminal_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t pending_ = 0;
};

// Sets up standard output, then standard error (before anything is printed).
void setup_standard_streams();
Stream& standard_output();
Stream& standard_error();

// Printing on standard output.
void puts(std::string_view text);           // adds a line break unless the text ends with one
void puts_value(std::string_view printed);  // a value's printed form: always adds a line break
void print(std::string_view text);          // nothing added

enum class Colour { bold, red, yellow };

// A value with a terminal colour; the colour decision is copied when it is made.
class Coloured {
public:
    Coloured(std::string value, Colour colour, bool colour_on);
    // The value, inside its SGR sequences when colour is on.
    std::string printed() const;

private:
    std::string value_;
    Colour colour_;
    bool colour_on_;
};

Coloured bold(std::string_view value);
Coloured red(std::string_view value);
Coloured yellow(std::string_view value);

void puts(const Coloured& value);
std::string& operator+=(std::string& text, const Coloured& value);

// Colour is on when both standard streams are terminals, "TERM" is not
// "dumb" and "NO_COLOR" is unset or empty; decided once per run.
bool colour_enabled();

}  // namespace support
