#define PCRE2_CODE_UNIT_WIDTH 8
#include "calvane/timestamp.h"

#include <charconv>

#include <pcre2.h>

#include "calvane/timestamp_testing.h"
#include "support/paths.h"

namespace calvane {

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

// The timestamp pattern, compiled with the JIT where the platform allows it.
class CompiledPattern {
public:
    explicit CompiledPattern(bool use_jit);
    ~CompiledPattern() { pcre2_code_free(code_); }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    const pcre2_code* code() const noexcept { return code_; }
    bool jit() const noexcept { return jit_; }

private:
    pcre2_code* code_;
    bool jit_ = false;
};

CompiledPattern::CompiledPattern(bool use_jit) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(timestamp_pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DUPNAMES, &error_code, &error_offset, nullptr);
    if (!code_) throw RegexError("Regex compile error: " + library_message(error_code));
    if (!use_jit) return;
    // The JIT is only a speed-up. Where it cannot compile (no JIT for this
    // platform, or no memory that is both writable and executable, which
    // hardening rules refuse) the interpreter matches, with the same results.
    jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
}

// Compiled once per run; a second caller waits for the first.
const CompiledPattern& compiled_pattern() {
    static const CompiledPattern pattern(true);
    return pattern;
}

pcre2_jit_stack* new_jit_stack() { return pcre2_jit_stack_create(jit_stack_start, jit_stack_limit, nullptr); }

// The match data block, and for a JIT-compiled pattern the JIT stack in a
// match context, each made on first need and then reused.
struct MatchState {
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* stack = nullptr;
    pcre2_match_context* context = nullptr;
    bool stack_asked = false;
    pcre2_jit_stack* (*make_stack)() = new_jit_stack;
    ~MatchState() {
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
        pcre2_match_data_free(data);
    }
    void prepare(const CompiledPattern& pattern);
};

void MatchState::prepare(const CompiledPattern& pattern) {
    if (!data) {
        data = pcre2_match_data_create_from_pattern(pattern.code(), nullptr);
        if (!data) throw RegexError("Error allocating match data");
    }
    // Without the JIT there is no JIT stack to make (where the library has
    // no JIT at all, it cannot make one). It is asked for once; when it
    // cannot be made the match gets no match context, and the JIT runs on the
    // library's own small stack, which this pattern never outgrows.
    if (!pattern.jit() || stack_asked) return;
    stack_asked = true;
    stack = make_stack();
    if (stack) context = pcre2_match_context_create(nullptr);
    if (context) pcre2_jit_stack_assign(context, nullptr, stack);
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

std::optional<Timestamp> read_name(const CompiledPattern& pattern, MatchState& state, std::string_view name) {
    state.prepare(pattern);
    const int result = pcre2_match(pattern.code(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0,
                                   state.data, state.context);
    if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (result < 0) {
        const std::string message = "Regex match error: " + library_message(result);
        if (is_utf8_error(result)) throw InvalidEntryName("RegexMatchError", message);
        throw RegexError(message);
    }
    const PCRE2_SIZE match_end = pcre2_get_ovector_pointer(state.data)[1];
    const Timestamp value = read_decimal(name.substr(0, match_end - 1));  // without the "_"
    return value >= millisecond_threshold ? value / 1000 : value;
}

// A number in plain decimal, without leading zeros, in a buffer of its own.
class Decimal {
public:
    explicit Decimal(std::int32_t value)
        : length_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_)) {}
    std::string_view text() const { return std::string_view(digits_, length_); }

private:
    char digits_[12];  // room for every 32-bit value with its sign
    std::size_t length_;
};

}  // namespace

std::optional<Timestamp> parse_timestamp(std::string_view name) {
    // The match state belongs to the calling thread.
    thread_local MatchState state;
    return read_name(compiled_pattern(), state, name);
}

namespace detail {

TrialReading read_with_own_pattern(std::string_view name, bool use_jit, JitStack jit_stack) {
    const CompiledPattern pattern(use_jit);
    MatchState state;
    if (jit_stack == JitStack::refused) state.make_stack = [] { return static_cast<pcre2_jit_stack*>(nullptr); };
    TrialReading reading{read_name(pattern, state, name), pattern.jit(), state.stack != nullptr,
                         state.context != nullptr};
    return reading;
}

}  // namespace detail

support::CivilDate utc_date(Timestamp timestamp) {
    // Tested before the shift, which could overflow for values far outside.
    if (timestamp > support::last_calendar_second - support::unix_epoch_on_calendar ||
        timestamp < -support::unix_epoch_on_calendar)
        throw support::InvalidTime("Invalid time: seconds out of range");
    return support::civil_from_calendar_seconds(timestamp + support::unix_epoch_on_calendar).date;
}

std::string grouping_directory(std::string_view target_directory, GroupingMode mode, const support::CivilDate& date) {
    // All three numbers are written whatever the mode; each level is joined on its own.
    const Decimal levels[] = {Decimal(date.year), Decimal(date.month), Decimal(date.day)};
    const std::size_t level_count = mode == GroupingMode::year ? 1 : mode == GroupingMode::month ? 2 : 3;
    std::size_t size = target_directory.size();
    for (std::size_t level = 0; level < level_count; ++level) size += 1 + levels[level].text().size();
    std::string directory;
    directory.reserve(size);
    directory.append(target_directory);
    for (std::size_t level = 0; level < level_count; ++level) support::append_path(directory, levels[level].text());
    return directory;
}

std::string destination_path(std::string_view grouping_directory, std::string_view name) {
    return support::join_path(grouping_directory, name);
}

}  // namespace calvane
