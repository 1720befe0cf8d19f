#define PCRE2_CODE_UNIT_WIDTH 8
#include "calvane/timestamp.h"

#include <cstring>
#include <type_traits>

#include <pcre2.h>

namespace calvane {

static_assert(std::is_same_v<TimestampReader::JitStack, pcre2_jit_stack>);

namespace detail {

void PatternLibraryFree::operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
void PatternLibraryFree::operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
void PatternLibraryFree::operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
void PatternLibraryFree::operator()(pcre2_jit_stack* stack) const noexcept { pcre2_jit_stack_free(stack); }

}  // namespace detail

namespace {

constexpr std::int64_t millisecond_threshold = 1000000000000;
constexpr char timestamp_pattern[] = "^\\d{10,13}_";
constexpr PCRE2_SIZE jit_stack_start = 32768;
constexpr PCRE2_SIZE jit_stack_limit = 1048576;

std::string library_message(int error_code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
    if (length < 0) return "unknown error " + std::to_string(error_code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

bool is_utf8_error(int result) { return result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21; }

// Whether every byte is below 0x80, eight bytes at a time. Such a text is
// valid UTF-8, so the library need not check it again.
bool is_ascii(std::string_view text) {
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    std::uint64_t seen = 0;
    const char* byte = text.data();
    std::size_t left = text.size();
    for (; left >= sizeof seen; byte += sizeof seen, left -= sizeof seen) {
        std::uint64_t word;
        std::memcpy(&word, byte, sizeof word);
        seen |= word;
    }
    for (; left > 0; ++byte, --left) seen |= static_cast<unsigned char>(*byte);
    return (seen & high_bits) == 0;
}

// Strict base-10 reading: every character must be an ASCII digit.
Timestamp read_decimal(std::string_view digits) {
    Timestamp value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            throw InvalidEntryName("InvalidInt64", "Invalid Int64: \"" + std::string(digits) + "\"");
        value = value * 10 + (c - '0');
    }
    return value;
}

detail::PatternLibraryPointer<pcre2_code> compile_pattern() {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    detail::PatternLibraryPointer<pcre2_code> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(timestamp_pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_UCP | PCRE2_DUPNAMES, &error_code, &error_offset, nullptr));
    if (!code) throw RegexError("Regex compile error: " + library_message(error_code));
    return code;
}

}  // namespace

TimestampReader::JitStack* TimestampReader::standard_jit_stack() {
    return pcre2_jit_stack_create(jit_stack_start, jit_stack_limit, nullptr);
}

TimestampReader::TimestampReader(Jit jit, JitStackMaker make_jit_stack) : code_(compile_pattern()) {
    jit_compiled_ = jit == Jit::where_available && pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
    match_data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    if (!match_data_) throw RegexError("Error allocating match data");
    // Without the JIT there is no JIT stack to make (where the library has
    // no JIT at all, it cannot make one).
    if (!jit_compiled_) return;
    jit_stack_.reset(make_jit_stack());
    if (jit_stack_) match_context_.reset(pcre2_match_context_create(nullptr));
    if (match_context_) pcre2_jit_stack_assign(match_context_.get(), nullptr, jit_stack_.get());
}

std::optional<Timestamp> TimestampReader::read(std::string_view name) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(name.data());
    // A name of ASCII alone needs no UTF-8 check; the JIT's own entry, which
    // never checks, then also skips the library's other checks of the call.
    const bool ascii = is_ascii(name);
    const int result =
        ascii && jit_compiled_
            ? pcre2_jit_match(code_.get(), subject, name.size(), 0, 0, match_data_.get(), match_context_.get())
            : pcre2_match(code_.get(), subject, name.size(), 0, ascii ? PCRE2_NO_UTF_CHECK : 0, match_data_.get(),
                          match_context_.get());
    if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (result < 0) {
        const std::string message = "Regex match error: " + library_message(result);
        if (is_utf8_error(result)) throw InvalidEntryName("RegexMatchError", message);
        throw RegexError(message);
    }
    const PCRE2_SIZE match_end = pcre2_get_ovector_pointer(match_data_.get())[1];
    const Timestamp value = read_decimal(name.substr(0, match_end - 1));  // without the "_"
    return value >= millisecond_threshold ? value / 1000 : value;
}

std::optional<Timestamp> parse_timestamp(std::string_view name) {
    // The reader, with its match data and JIT stack, belongs to the calling thread.
    thread_local TimestampReader reader;
    return reader.read(name);
}

support::CivilDate utc_date(Timestamp timestamp) {
    // Tested before the shift, which could overflow for values far outside.
    if (timestamp > support::last_calendar_second - support::unix_epoch_on_calendar ||
        timestamp < -support::unix_epoch_on_calendar)
        throw support::InvalidTime("Invalid time: seconds out of range");
    return support::civil_from_calendar_seconds(timestamp + support::unix_epoch_on_calendar).date;
}

}  // namespace calvane
