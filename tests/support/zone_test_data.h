#pragma once
// Zone files (TZif) and zone archives (ZIP, stored members) built byte by
// byte for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "support/calendar.h"

namespace zone_test_data {

// Unix seconds of a UTC date and time of day.
inline std::int64_t unix_time(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return (support::days_from_civil(year, month, day) - support::days_from_civil(1970, 1, 1)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

struct Type {
    std::int32_t utc_offset;
    bool daylight;
    std::uint8_t abbreviation_index;
};

struct Tzif {
    char version = '2';  // '\0' for version 1
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> indexes;
    std::vector<Type> types;
    std::string abbreviations;
    std::uint32_t leap_seconds = 0;
    std::uint32_t indicators = 0;  // of each kind
    std::string tail = "\n\n";     // after the version 2+ data: the footer between line feeds
};

inline std::string footer(const std::string& text) { return "\n" + text + "\n"; }

inline void put_big_endian(std::string& out, std::uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline std::string tzif_header(char version, const Tzif& data) {
    std::string out = "TZif";
    out += version;
    out.append(15, '\0');
    for (const std::uint64_t count :
         {std::uint64_t{data.indicators}, std::uint64_t{data.indicators}, std::uint64_t{data.leap_seconds},
          std::uint64_t{data.times.size()}, std::uint64_t{data.types.size()}, std::uint64_t{data.abbreviations.size()}})
        put_big_endian(out, count, 4);
    return out;
}

inline std::string tzif_block(const Tzif& data, int time_size) {
    std::string out;
    for (const std::int64_t time : data.times) put_big_endian(out, static_cast<std::uint64_t>(time), time_size);
    for (const std::uint8_t index : data.indexes) out += static_cast<char>(index);
    for (const Type& type : data.types) {
        put_big_endian(out, static_cast<std::uint32_t>(type.utc_offset), 4);
        out += static_cast<char>(type.daylight ? 1 : 0);
        out += static_cast<char>(type.abbreviation_index);
    }
    out += data.abbreviations;
    out.append(static_cast<std::size_t>(data.leap_seconds) * (time_size + 4), '\0');
    out.append(2 * static_cast<std::size_t>(data.indicators), '\0');
    return out;
}

// Where the second header of a version 2+ file starts.
inline std::size_t second_header_at(const Tzif& data) { return 44 + tzif_block(data, 4).size(); }

inline std::string tzif(const Tzif& data) {
    std::string out = tzif_header(data.version, data) + tzif_block(data, 4);
    if (data.version == '\0') return out;
    return out + tzif_header(data.version, data) + tzif_block(data, 8) + data.tail;
}

// A zone of one standard type with a footer rule, as for a fixed offset.
inline std::string fixed_zone(std::int32_t utc_offset, const std::string& abbreviation, const std::string& rule) {
    Tzif data;
    data.types = {{utc_offset, false, 0}};
    data.abbreviations = abbreviation + '\0';
    data.tail = footer(rule);
    return tzif(data);
}

struct Member {
    Member(std::string name, std::string data, std::uint16_t compression = 0, std::uint16_t local_compression = 0,
           std::string local_name = "")
        : name(std::move(name)), data(std::move(data)), compression(compression),
          local_compression(local_compression), local_name(std::move(local_name)) {}
    std::string name;
    std::string data;
    std::uint16_t compression;        // in the central directory
    std::uint16_t local_compression;  // in the local header
    std::string local_name;           // empty: the same name
};

inline void put_little_endian(std::string& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZIP archive: local headers and data, central directory, end record.
inline std::string zip(const std::vector<Member>& members, const std::string& comment = "") {
    std::string out, directory;
    for (const Member& member : members) {
        const std::string& local_name = member.local_name.empty() ? member.name : member.local_name;
        const std::size_t offset = out.size();
        put_little_endian(out, 0x04034b50, 4);
        put_little_endian(out, 10, 2);  // version needed
        put_little_endian(out, 0, 2);   // flags
        put_little_endian(out, member.local_compression, 2);
        put_little_endian(out, 0, 4);  // time, date
        put_little_endian(out, 0, 4);  // CRC-32 (never checked)
        put_little_endian(out, member.data.size(), 4);
        put_little_endian(out, member.data.size(), 4);
        put_little_endian(out, local_name.size(), 2);
        put_little_endian(out, 0, 2);  // extra field
        out += local_name;
        out += member.data;

        put_little_endian(directory, 0x02014b50, 4);
        put_little_endian(directory, 20, 2);  // version made by
        put_little_endian(directory, 10, 2);  // version needed
        put_little_endian(directory, 0, 2);   // flags
        put_little_endian(directory, member.compression, 2);
        put_little_endian(directory, 0, 4);  // time, date
        put_little_endian(directory, 0, 4);  // CRC-32
        put_little_endian(directory, member.data.size(), 4);
        put_little_endian(directory, member.data.size(), 4);
        put_little_endian(directory, member.name.size(), 2);
        put_little_endian(directory, 3, 2);  // extra field
        put_little_endian(directory, 2, 2);  // comment
        put_little_endian(directory, 0, 2);  // disk
        put_little_endian(directory, 0, 2);  // internal attributes
        put_little_endian(directory, 0, 4);  // external attributes
        put_little_endian(directory, offset, 4);
        directory += member.name;
        directory += "xyz";  // extra field
        directory += "c!";   // comment
    }
    const std::size_t directory_offset = out.size();
    out += directory;
    put_little_endian(out, 0x06054b50, 4);
    put_little_endian(out, 0, 2);
    put_little_endian(out, 0, 2);
    put_little_endian(out, members.size(), 2);
    put_little_endian(out, members.size(), 2);
    put_little_endian(out, directory.size(), 4);
    put_little_endian(out, directory_offset, 4);
    put_little_endian(out, comment.size(), 2);
    out += comment;
    return out;
}

}  // namespace zone_test_data
