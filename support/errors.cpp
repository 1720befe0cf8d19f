#include "support/errors.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <utf8proc.h>

// The POSIX (XSI) variant of strerror_r; the plain name is the GNU one in C++.
extern "C" int __xpg_strerror_r(int error_number, char* buffer, size_t length);

namespace support {

Error::Error(std::string message, std::exception_ptr cause) : message_(std::move(message)), cause_(std::move(cause)) {}

IOError::IOError(std::string message, int error_number) : Error(std::move(message)), error_number_(error_number) {}

IOError io_error(std::string_view operation, int error_number) {
    std::string message(operation);
    message += ": ";
    message += error_text(error_number);
    return IOError(std::move(message), error_number);
}

namespace {

IOError parenthesised(std::string_view operation, std::string_view target, std::string_view text, int error_number) {
    std::string message(operation);
    message += " (";
    message += target;
    message += "): ";
    message += text;
    return IOError(std::move(message), error_number);
}

}  // namespace

IOError io_error(std::string_view operation, int error_number, std::string_view target) {
    return parenthesised(operation, target, error_text(error_number), error_number);
}

IOError not_a_regular_file(std::string_view operation, std::string_view target) {
    return parenthesised(operation, target, "Not a regular file", EINVAL);
}

FileErrorKind file_error_kind(int error_number) {
    switch (error_number) {
    case ENOENT: return FileErrorKind::not_found;
    case EEXIST: return FileErrorKind::already_exists;
    case EACCES: return FileErrorKind::access_denied;
    case ENOEXEC: return FileErrorKind::bad_executable;
    default: return FileErrorKind::other;
    }
}

namespace {

std::string quoted_paths_message(std::string_view operation, std::string_view text, std::string_view path,
                                 const std::string_view* second_path) {
    std::string message(operation);
    message += ": '";
    message += escape_path(path);
    if (second_path) {
        message += "' -> '";
        message += escape_path(*second_path);
    }
    message += "': ";
    message += text;
    return message;
}

}  // namespace

FileError::FileError(std::string_view operation, int error_number, std::string_view path)
    : IOError(quoted_paths_message(operation, error_text(error_number), path, nullptr), error_number),
      kind_(file_error_kind(error_number)), path_(path) {}

FileError::FileError(std::string_view operation, int error_number, std::string_view path, std::string_view second_path)
    : IOError(quoted_paths_message(operation, error_text(error_number), path, &second_path), error_number),
      kind_(file_error_kind(error_number)), path_(path), second_path_(std::string(second_path)) {}

FileError::FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path)
    : IOError(quoted_paths_message(operation, text, path, nullptr), error_number),
      kind_(file_error_kind(error_number)), path_(path) {}

FileError::FileError(std::string_view operation, std::string_view text, int error_number, std::string_view path,
                     std::string_view second_path)
    : IOError(quoted_paths_message(operation, text, path, &second_path), error_number),
      kind_(file_error_kind(error_number)), path_(path), second_path_(std::string(second_path)) {}

std::string_view FileError::kind_name() const noexcept {
    switch (kind_) {
    case FileErrorKind::not_found: return "FileNotFound";
    case FileErrorKind::already_exists: return "FileExists";
    case FileErrorKind::access_denied: return "AccessDenied";
    case FileErrorKind::bad_executable: return "BadExecutable";
    case FileErrorKind::other: break;
    }
    return "FileError";
}

NamedError::NamedError(std::string_view kind_name, std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)), kind_name_(kind_name) {}

std::string error_text(int error_number) {
    char buffer[256];
    if (__xpg_strerror_r(error_number, buffer, sizeof buffer) != 0) return "(?\?\?)";
    return buffer;
}

namespace {

// Length of the well-formed UTF-8 sequence (RFC 3629) at the start of
// `bytes`, with its code point, or 0 when the first byte begins none.
size_t decode_utf8(std::string_view bytes, char32_t& code_point) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        const unsigned char min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return length;
}

char short_escape(char32_t code_point) {
    switch (code_point) {
    case 7: return 'a';
    case 8: return 'b';
    case 27: return 'e';
    case 12: return 'f';
    case 10: return 'n';
    case 13: return 'r';
    case 9: return 't';
    case 11: return 'v';
    default: return 0;
    }
}

bool is_printable(char32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F) return false;
    if (code_point < 0x7F) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    default: return true;
    }
}

void append_hex(std::string& out, const char* format, unsigned value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, format, value);
    out += digits;
}

// Whether the quoting characters of a message (the double quote, the
// backslash and "#{") are escaped too, or kept as they are.
enum class Quoting { escaped, kept };

std::string written_form(std::string_view path, Quoting quoting) {
    const bool escape_quoting = quoting == Quoting::escaped;
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    while (i < path.size()) {
        char32_t code_point = 0;
        const size_t length = decode_utf8(path.substr(i), code_point);
        if (length == 0) {
            append_hex(out, "\\x%02X", static_cast<unsigned char>(path[i]));
            ++i;
            continue;
        }
        if (escape_quoting && (code_point == '"' || code_point == '\\')) {
            out += '\\';
            out += static_cast<char>(code_point);
        } else if (char letter = short_escape(code_point)) {
            out += '\\';
            out += letter;
        } else if (escape_quoting && code_point == '#' && i + 1 < path.size() && path[i + 1] == '{') {
            out += "\\#{";
            ++i;  // the brace is used up too
        } else if (!is_printable(code_point)) {
            append_hex(out, code_point > 0xFFFF ? "\\u{%X}" : "\\u%04X", static_cast<unsigned>(code_point));
        } else {
            out.append(path, i, length);
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string escape_path(std::string_view path) { return written_form(path, Quoting::escaped); }

std::string escape_path_for_terminal(std::string_view path) { return written_form(path, Quoting::kept); }

}  // namespace support
