/*
 * Turns the bytes of a TZif file into a TimeZone. ZoneDataReader buffers the stream and keeps
 * count against zone_data_limit, and the functions after it take the parts strictly in file order,
 * since nothing can go back. Version 1 data is one header and one block with 4-byte times. Later
 * versions repeat both with 8-byte times and add a footer, so the first block is skipped and the
 * second one used. read_zone_file wraps read errors as InvalidZoneData.
 */
#include "support/time/tzif_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace support {

namespace {

// Buffered reading of zone data, never past zone_data_limit bytes from
// where it starts.
class ZoneDataReader {
public:
    explicit ZoneDataReader(ByteStream& stream) : stream_(stream) {}

    // The next byte, or none at the end of the data.
    std::optional<char> next_byte() {
        if (begin_ == end_ && !refill()) return std::nullopt;
        return buffer_[begin_++];
    }

    // Refuses data that promises more bytes than the limit leaves room for.
    void require_room_for(std::uint64_t size) const {
        // taken() never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
        // size to taken() could. After 44 bytes, 1048532 more are allowed.
        if (size > zone_data_limit - taken()) throw oversized_zone_data();
    }

    std::string block(std::uint64_t size) {
        // Checked before the string is made, so a huge count in a header is refused without
        // allocating memory for it.
        require_room_for(size);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        read_into(bytes.data(), bytes.size());
        return bytes;
    }

    void skip(std::uint64_t size) {
        require_room_for(size);
        std::array<char, 4096> scratch;
        // Skipped bytes are read and dropped, which asks no seeking of the stream: 10000 bytes go
        // as 4096, 4096 and 1808. Data that ends within them is an error, as in block().
        while (size > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
            read_into(scratch.data(), piece);
            size -= piece;
        }
    }

private:
    // The bytes handed out so far.
    std::uint64_t taken() const { return fetched_ - (end_ - begin_); }

    // At the limit, one byte more tells data that ends there from data too
    // large.
    bool refill() {
        // Emptied before the read, so that a read that throws leaves no stale bytes to hand out.
        begin_ = end_ = 0;
        const std::uint64_t room = zone_data_limit - fetched_;
        if (room == 0) {
            char beyond;
            if (stream_.read(&beyond, 1) == 0) return false;
            throw oversized_zone_data();
        }
        // A short read is fine: end_ takes the count that came, and only 0 means the end of the
        // data.
        end_ = stream_.read(buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), room)));
        fetched_ += end_;
        return end_ > 0;
    }

    void read_into(char* destination, std::size_t count) {
        while (count > 0) {
            // Here a part of known length is cut short, so the end of the data is an error, unlike
            // in next_byte(), which reports it as none.
            if (begin_ == end_ && !refill()) throw end_of_file_error();
            const std::size_t taken = std::min(count, end_ - begin_);
            std::copy_n(buffer_.data() + begin_, taken, destination);
            begin_ += taken;
            destination += taken;
            count -= taken;
        }
    }

    ByteStream& stream_;
    std::array<char, 4096> buffer_;
    // The bytes from begin_ up to end_ are fetched but not yet handed out; when the two are equal
    // the buffer is empty.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t fetched_ = 0;  // from the stream
};

std::uint32_t big_endian_32(const char* bytes) {
    std::uint32_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes before it. The
    // bytes 00 00 0E 10 give 3600.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int64_t big_endian_time(const char* bytes, std::size_t time_size) {
    // Going through the signed 32-bit type keeps times before 1970 negative: FF FF FF FF becomes
    // -1 and not 4294967295.
    if (time_size == 4) return static_cast<std::int32_t>(big_endian_32(bytes));
    const std::uint64_t value = (static_cast<std::uint64_t>(big_endian_32(bytes)) << 32) | big_endian_32(bytes + 4);
    return static_cast<std::int64_t>(value);
}

struct Header {
    char version;
    // In the order of the file, which read_header relies on when it fills them by position. The
    // counts are 32-bit values held in 64 bits, so the products in data_size() cannot overflow.
    std::uint64_t ut_indicators, standard_indicators, leap_seconds, transitions, types, abbreviation_bytes;

    // The size of the block that follows the header. With 8-byte times, 2 transitions, 3 types, 12
    // abbreviation bytes and nothing else it is 18 + 18 + 12 = 48.
    std::uint64_t data_size(std::uint64_t time_size) const {
        return transitions * (time_size + 1) + types * 6 + abbreviation_bytes + leap_seconds * (time_size + 4) +
               standard_indicators + ut_indicators;
    }
};

bool is_known_version(char version) { return version == '\0' || version == '2' || version == '3' || version == '4'; }

// Faults in the first header get the general message; those in the second name what is wrong.
InvalidZoneData header_error(bool second, const char* second_message) {
    return second ? InvalidZoneData(second_message) : InvalidZoneData();
}

// A header, each part checked as soon as it is read. The second header of
// version 2 and later must repeat the first one's version.
Header read_header(ZoneDataReader& reader, std::optional<char> first_version = std::nullopt) {
    const bool second = first_version.has_value();
    if (reader.block(4) != "TZif") throw header_error(second, "Missing version 2+ header");
    const char version = reader.block(1)[0];
    // The first version must be a known one and the second must equal it, so the second is known
    // as well.
    if (second ? version != *first_version : !is_known_version(version)) throw header_error(second, "Version mismatch");
    reader.skip(15);
    const std::string counts = reader.block(24);
    return {version,
            big_endian_32(counts.data()),
            big_endian_32(counts.data() + 4),
            big_endian_32(counts.data() + 8),
            big_endian_32(counts.data() + 12),
            big_endian_32(counts.data() + 16),
            big_endian_32(counts.data() + 20)};
}

std::vector<LocalTimeType> build_types(const std::string& records, const std::string& abbreviations) {
    std::vector<LocalTimeType> types;
    types.reserve(records.size() / 6);
    for (std::size_t at = 0; at < records.size(); at += 6) {
        // Each record of 6 bytes holds the offset from UTC in 4, the daylight flag in 1 and the
        // start of the abbreviation in 1.
        const auto abbreviation_index = static_cast<unsigned char>(records[at + 5]);
        if (abbreviation_index >= abbreviations.size()) throw InvalidZoneData();
        // Types may share text: in "LMT", NUL, "EST", NUL, index 4 gives "EST" and index 5 gives
        // "ST". Without a closing NUL the abbreviation runs to the end of the text.
        const std::size_t nul = abbreviations.find('\0', abbreviation_index);
        types.push_back(
            {abbreviations.substr(abbreviation_index, nul == std::string::npos ? nul : nul - abbreviation_index),
             static_cast<std::int32_t>(big_endian_32(records.data() + at)), records[at + 4] != 0});
    }
    return types;
}

struct ZoneData {
    std::vector<LocalTimeType> types;
    std::vector<Transition> transitions;
};

ZoneData read_data_blocks(ZoneDataReader& reader, const Header& header, std::size_t time_size) {
    // The whole block is checked at once, so that an oversized one is refused before its first
    // part is read.
    reader.require_room_for(header.data_size(time_size));
    const std::string times = reader.block(header.transitions * time_size);
    const std::string indexes = reader.block(header.transitions);
    const std::string records = reader.block(header.types * 6);
    const std::string abbreviations = reader.block(header.abbreviation_bytes);
    // Leap seconds and indicators are not used, but must be passed over to leave the reader at the
    // footer.
    reader.skip(header.leap_seconds * (time_size + 4) + header.standard_indicators + header.ut_indicators);
    ZoneData data{build_types(records, abbreviations), {}};
    data.transitions.reserve(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto type_index = static_cast<std::uint8_t>(indexes[i]);
        // Checked here and not left to the constructor, because the rule may add types before that
        // runs; a transition may name only a type of the data itself.
        if (type_index >= data.types.size()) throw InvalidZoneData();
        data.transitions.push_back({big_endian_time(times.data() + i * time_size, time_size), type_index});
    }
    return data;
}

// The footer of version 2 and later: a line feed, the rule text, a line feed.
std::string read_footer(ZoneDataReader& reader) {
    // An empty optional also differs from a line feed, so data that ends here gets the same error.
    if (reader.next_byte() != '\n') throw InvalidZoneData("Missing TZ footer");
    std::optional<char> byte = reader.next_byte();
    if (!byte) throw InvalidZoneData("Missing TZ string");
    std::string footer;
    // The end of the data closes the text just as a line feed does. A line feed straight away
    // gives an empty footer, which means no rule.
    for (; byte && *byte != '\n'; byte = reader.next_byte()) footer += *byte;
    return footer;
}

TimeZone read_zone_data(std::string name, ZoneDataReader& reader) {
    const Header header = read_header(reader);
    if (header.version == '\0') {
        ZoneData data = read_data_blocks(reader, header, 4);
        return TimeZone(std::move(name), std::move(data.types), std::move(data.transitions), std::nullopt);
    }

    // The first block has 4-byte times whatever the version, so its size is computed with 4. The
    // second header begins right after it.
    reader.skip(header.data_size(4));
    const char version = header.version;
    ZoneData data = read_data_blocks(reader, read_header(reader, version), 8);

    const std::string footer = read_footer(reader);
    std::optional<ZoneRule> rule;
    if (!footer.empty()) {
        // Parsing may add types to data.types, so it has to come before they are moved into the
        // zone. Version 2 alone parses with the flag off.
        rule = parse_zone_rule(footer, data.types, version != '2');
        if (!rule) throw InvalidZoneData("Invalid TZ string: " + footer);
    }
    return TimeZone(std::move(name), std::move(data.types), std::move(data.transitions), std::move(rule));
}

}  // namespace

InvalidZoneData oversized_zone_data() {
    const IOError cause("Zone data too large: more than " + std::to_string(zone_data_limit) + " bytes", EFBIG);
    return InvalidZoneData(std::string(malformed_zone_message), std::make_exception_ptr(cause));
}

TimeZone read_zone_file(std::string name, ByteStream& stream) {
    // The reader fetches ahead into its buffer, so the stream may afterwards stand past the end of
    // the zone data.
    ZoneDataReader reader(stream);
    try {
        return read_zone_data(std::move(name), reader);
    } catch (const IOError&) {
        throw InvalidZoneData(std::string(malformed_zone_message), std::current_exception());
    }
}

}  // namespace support
