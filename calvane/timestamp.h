#pragma once
// The timestamp at the start of an entry's name, and its UTC date.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/time/calendar.h"

// The pattern library's objects, as its header names them for 8-bit code units.
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace calvane {

using Timestamp = std::int64_t;

// A name that cannot be read: not valid UTF-8, or a digit run holding a
// decimal digit outside ASCII. It fails that entry alone.
class InvalidEntryName : public support::NamedError {
public:
    using support::NamedError::NamedError;
};

// Any other failure of the pattern library; it ends the run.
class RegexError : public support::NamedError {
public:
    explicit RegexError(std::string message) : NamedError("RegexError", std::move(message)) {}
};

namespace detail {

// Frees each object of the pattern library with the library's own function.
struct PatternLibraryFree {
    void operator()(pcre2_real_code_8* code) const noexcept;
    void operator()(pcre2_real_match_data_8* data) const noexcept;
    void operator()(pcre2_real_match_context_8* context) const noexcept;
    void operator()(pcre2_real_jit_stack_8* stack) const noexcept;
};

template <typename Object>
using PatternLibraryPointer = std::unique_ptr<Object, PatternLibraryFree>;

}  // namespace detail

// Reads the timestamp of a name that starts with 10 to 13 decimal digits
// and "_" (a value of 1000000000000 or more counts as milliseconds). The
// pattern is compiled once, by the constructor; the match data, and for a
// JIT-compiled pattern the JIT stack, are made with it and reused.
class TimestampReader {
public:
    enum class Jit { where_available, off };
    using JitStack = pcre2_real_jit_stack_8;
    // Makes the stack for JIT matching, or gives null when it cannot be made.
    using JitStackMaker = JitStack* (*)();
    // 32768 bytes, growing to at most 1048576.
    static JitStack* standard_jit_stack();

    // Raises RegexError when the pattern or its match data cannot be made.
    explicit TimestampReader(Jit jit = Jit::where_available, JitStackMaker make_jit_stack = standard_jit_stack);

    // The timestamp, or none; raises InvalidEntryName or RegexError.
    std::optional<Timestamp> read(std::string_view name);

    // The JIT is only a speed-up: where it cannot compile (no JIT for this
    // platform, or no memory both writable and executable) the interpreter
    // matches, with the same results.
    bool jit_compiled() const noexcept { return jit_compiled_; }
    // Without a JIT stack (or a match context to hand it over) the JIT runs
    // on the library's own small stack, which this pattern never outgrows.
    bool jit_stack_made() const noexcept { return jit_stack_ != nullptr; }
    bool match_context_made() const noexcept { return match_context_ != nullptr; }

private:
    detail::PatternLibraryPointer<pcre2_real_code_8> code_;
    bool jit_compiled_ = false;
    detail::PatternLibraryPointer<pcre2_real_match_data_8> match_data_;
    detail::PatternLibraryPointer<pcre2_real_jit_stack_8> jit_stack_;
    detail::PatternLibraryPointer<pcre2_real_match_context_8> match_context_;
};

// The timestamp of a name, read by the calling thread's own reader.
std::optional<Timestamp> parse_timestamp(std::string_view name);

// The UTC date of a timestamp; InvalidTime after 9999-12-31T23:59:59.
support::CivilDate utc_date(Timestamp timestamp);

}  // namespace calvane
