/*
 * Finds a zone by name in a ZIP archive and reads it in place. read_zone_archive goes from the
 * record at the archive's end to the central directory and walks its entries until a name matches.
 * read_member then checks the member's own header and hands the stream, standing at the member's
 * data, to read_zone_file. The directory walk and the member's header each use an ArchiveReader
 * with its own byte allowance.
 */
#include "support/time/zone_archive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "support/time/tzif_reader.h"

namespace support {

namespace {

constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint32_t directory_entry_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;
// The length of the record when no archive comment follows it; read_zone_archive looks for it at
// exactly this distance from the end.
constexpr std::uint64_t end_of_directory_size = 22;

// Little-endian fields of a ZIP archive, read one after the other; no
// more than zone_data_limit bytes of them in all.
class ArchiveReader {
public:
    explicit ArchiveReader(ByteStream& stream) : stream_(stream) {}

    // Seeking uses up none of the allowance; only bytes read, skipped ones included, count.
    void seek(std::uint64_t offset) { stream_.seek(offset); }

    void skip(std::size_t count) {
        std::array<char, 256> scratch;
        while (count > 0) {
            const std::size_t piece = std::min(count, scratch.size());
            read(scratch.data(), piece);
            count -= piece;
        }
    }

    std::uint32_t u16() { return field(2); }
    std::uint32_t u32() { return field(4); }

    std::string text(std::size_t size) {
        std::string bytes(size, '\0');
        read(bytes.data(), size);
        return bytes;
    }

private:
    void read(char* buffer, std::size_t count) {
        // Compared before subtracting, so room_ cannot wrap below zero, and nothing is read once
        // the allowance would be exceeded.
        if (count > room_) throw oversized_zone_data();
        room_ -= count;
        read_exactly(stream_, buffer, count);
    }

    std::uint32_t field(std::size_t size) {
        std::array<char, 4> bytes{};
        read(bytes.data(), size);
        std::uint32_t value = 0;
        // Runs from the last byte to the first, as the low byte is stored first: 34 12 gives
        // 0x1234. The size can be at most 4, the length of the array.
        for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }

    ByteStream& stream_;
    std::uint64_t room_ = zone_data_limit;
};

struct DirectoryEntry {
    std::uint32_t compression;
    std::uint32_t size;  // uncompressed, as recorded
    std::uint32_t name_length;
    std::uint32_t extra_length;
    std::uint32_t comment_length;
    std::uint32_t local_header;
};

// The fixed fields of a central directory entry after its signature.
DirectoryEntry read_directory_entry(ArchiveReader& reader) {
    // Takes 42 bytes in the order of the file and leaves the reader at the entry's name, whose
    // length is now known.
    DirectoryEntry entry{};
    reader.skip(6);  // versions, flags
    entry.compression = reader.u16();
    reader.skip(12);  // time, date, CRC-32, compressed size
    entry.size = reader.u32();
    entry.name_length = reader.u16();
    entry.extra_length = reader.u16();
    entry.comment_length = reader.u16();
    reader.skip(8);  // disk number, attributes
    entry.local_header = reader.u32();
    return entry;
}

TimeZone read_member(std::string_view zone_name, ByteStream& archive, const DirectoryEntry& entry,
                     const std::string& archive_path) {
    const auto invalid = [&] { return InvalidZoneData("Invalid ZIP file: " + archive_path); };
    ArchiveReader reader(archive);
    reader.seek(entry.local_header);
    if (reader.u32() != local_header_signature) throw invalid();
    reader.skip(4);  // version, flags
    // Only method 0, stored, is accepted here too, as the directory entry and this header each
    // record a method.
    if (reader.u16() != 0) throw invalid();
    reader.skip(16);  // time, date, CRC-32, sizes
    if (reader.u16() != entry.name_length) throw invalid();
    // Taken from this header and not from the directory entry, as the two extra fields may differ
    // in length. A wrong length would put the start of the zone data in the wrong place.
    const std::uint32_t extra_length = reader.u16();
    if (reader.text(entry.name_length) != zone_name) throw invalid();
    reader.skip(extra_length);
    // ArchiveReader does not read ahead, so the stream stands exactly at the first byte of the
    // member's data.
    return read_zone_file(std::string(zone_name), archive);
}

}  // namespace

std::optional<TimeZone> read_zone_archive(std::string_view zone_name, ByteStream& archive,
                                          const std::string& archive_path) {
    ArchiveReader reader(archive);
    archive.seek_before_end(end_of_directory_size);
    if (reader.u32() != end_of_directory_signature) throw InvalidZoneData("Corrupt ZIP file " + archive_path);
    reader.skip(6);  // disk numbers, entries on this disk
    const std::uint32_t entry_count = reader.u16();
    reader.skip(4);  // directory size
    reader.seek(reader.u32());
    for (std::uint32_t i = 0; i < entry_count; ++i) {
        // Anything but an entry here ends the search as not found, without an error.
        if (reader.u32() != directory_entry_signature) return std::nullopt;
        const DirectoryEntry entry = read_directory_entry(reader);
        if (reader.text(entry.name_length) != zone_name) {
            // Extra field and comment follow the name; both must be passed to reach the next
            // signature. Their sum is at most 131070, so it cannot overflow.
            reader.skip(entry.extra_length + entry.comment_length);
            continue;
        }
        // The member's bytes go to the zone reader as they stand, so a compressed one cannot be
        // used. Other members may be compressed, as only the one that matches is checked.
        if (entry.compression != 0) throw InvalidZoneData("Unsupported compression in ZIP file: " + archive_path);
        if (entry.size > zone_data_limit) throw oversized_zone_data();
        return read_member(zone_name, archive, entry, archive_path);
    }
    return std::nullopt;
}

std::optional<TimeZone> read_zone_archive(std::string_view zone_name, const std::string& archive_path) {
    FileStream archive(archive_path);
    return read_zone_archive(zone_name, archive, archive_path);
}

}  // namespace support
