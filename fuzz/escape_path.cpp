// Fuzz target: the escaping of paths in messages. The result must be valid
// UTF-8 of printable characters only (no C0, DEL or C1 control, no other
// control or format character, no whitespace but the space), must read
// back to the very input, and must equal escaping written out rule by rule.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "fuzz/check.h"
#include "support/escaping.h"

namespace {

bool is_printable(char32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point <= 0x9F)) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    case UTF8PROC_CATEGORY_ZS: return code_point == ' ';
    default: return true;
    }
}

// The controls written as a backslash and a letter, and their letters.
constexpr std::string_view lettered_controls = "\a\b\x1b\f\n\r\t\v";
constexpr std::string_view control_letters = "abefnrtv";

char letter_of(char32_t code_point) {
    if (code_point >= 0x80) return 0;
    const std::size_t at = lettered_controls.find(static_cast<char>(code_point));
    return at == std::string_view::npos ? 0 : control_letters[at];
}

char32_t control_of(char letter) {
    const std::size_t at = control_letters.find(letter);
    return at == std::string_view::npos ? 0 : static_cast<unsigned char>(lettered_controls[at]);
}

std::string hex(unsigned value, const char* format) {
    char digits[16];
    std::snprintf(digits, sizeof digits, format, value);
    return digits;
}

// The escaping, one rule after the other as the message format has them.
std::string escaped(std::string_view path) {
    std::string out;
    for (std::size_t at = 0; at < path.size();) {
        char32_t code_point = 0;
        const std::size_t length = fuzz::utf8_sequence(path, at, code_point);
        if (length == 0) {
            out += hex(static_cast<unsigned char>(path[at]), "\\x%02X");
            at += 1;
        } else if (code_point == '"' || code_point == '\\') {
            out += '\\';
            out += static_cast<char>(code_point);
            at += 1;
        } else if (letter_of(code_point)) {
            out += '\\';
            out += letter_of(code_point);
            at += 1;
        } else if (code_point == '#' && path.substr(at + 1, 1) == "{") {
            out += "\\#{";
            at += 2;
        } else if (!is_printable(code_point)) {
            out += hex(code_point, code_point > 0xFFFF ? "\\u{%X}" : "\\u%04X");
            at += length;
        } else {
            out += path.substr(at, length);
            at += length;
        }
    }
    return out;
}

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Upper-case hexadecimal digits, exactly `count` of them, from `at`.
std::optional<unsigned> hex_digits(std::string_view text, std::size_t at, std::size_t count) {
    if (count == 0 || at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_upper_hex(text[i])) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(text[i] <= '9' ? text[i] - '0' : text[i] - 'A' + 10);
    }
    return value;
}

// Reads an escaped path back; each escape must be well formed, and no
// quote or "#{" may stand unescaped.
std::string unescaped(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    const auto bad = [&](const char* what) {
        fuzz::fail(std::string(what) + " at " + std::to_string(at) + " of '" + std::string(text) + "'");
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') bad("an unescaped double quote");
        if (c == '#' && text.substr(at + 1, 1) == "{") bad("an unescaped #{");
        if (c != '\\') {
            out += c;
            at += 1;
            continue;
        }
        if (at + 1 == text.size()) bad("a lone backslash at the end");
        const char next = text[at + 1];
        if (next == '\\' || next == '"') {
            out += next;
            at += 2;
        } else if (control_of(next)) {
            out += static_cast<char>(control_of(next));
            at += 2;
        } else if (next == '#') {
            if (text.substr(at + 2, 1) != "{") bad("an escaped # without {");
            out += "#{";
            at += 3;
        } else if (next == 'x') {
            const std::optional<unsigned> byte = hex_digits(text, at + 2, 2);
            if (!byte || *byte < 0x80) bad("a bad \\x escape");
            out += static_cast<char>(*byte);
            at += 4;
        } else if (next == 'u' && text.substr(at + 2, 1) == "{") {
            const std::size_t close = text.find('}', at + 3);
            if (close == std::string_view::npos || text[at + 3] == '0') bad("a bad \\u{} escape");
            const std::optional<unsigned> code_point = hex_digits(text, at + 3, close - (at + 3));
            if (!code_point || *code_point <= 0xFFFF || *code_point > 0x10FFFF) bad("a bad \\u{} escape");
            out += fuzz::encode_utf8(*code_point);
            at = close + 1;
        } else if (next == 'u') {
            const std::optional<unsigned> code_point = hex_digits(text, at + 2, 4);
            if (!code_point || (*code_point >= 0xD800 && *code_point <= 0xDFFF)) bad("a bad \\u escape");
            out += fuzz::encode_utf8(*code_point);
            at += 6;
        } else {
            bad("an unknown escape");
        }
    }
    return out;
}

// What a message may hold of a path, whatever escaping made it.
void check_safe_for_messages(std::string_view input, const std::string& output, const char* escaping) {
    const std::string which = std::string(escaping) + " of '" + std::string(input) + "' gave '" + output + "'";
    const std::optional<std::u32string> code_points = fuzz::decode_utf8(output);
    FUZZ_REQUIRE(code_points.has_value(), "invalid UTF-8 from " + which);
    for (const char32_t code_point : *code_points)
        FUZZ_REQUIRE(is_printable(code_point), "U+" + hex(code_point, "%04X") + " unescaped from " + which);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);

    const std::string output = support::escape_path(path);
    check_safe_for_messages(path, output, "escape_path");
    FUZZ_REQUIRE(unescaped(output) == path, "escape_path of '" + std::string(path) + "' reads back otherwise");
    FUZZ_REQUIRE(output == escaped(path), "escape_path of '" + std::string(path) + "' gave '" + output +
                                              "', the rules give '" + escaped(path) + "'");

    // On a terminal the same characters are escaped, the quoting ones aside:
    // a name without them reads as in a message.
    const std::string shown = support::escape_path_for_terminal(path);
    check_safe_for_messages(path, shown, "escape_path_for_terminal");
    if (path.find_first_of("\"\\#") == std::string_view::npos)
        FUZZ_REQUIRE(shown == output, "escape_path_for_terminal of '" + std::string(path) + "' gave '" + shown +
                                          "', escape_path '" + output + "'");
    return 0;
}
