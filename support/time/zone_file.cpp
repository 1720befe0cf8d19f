/*
 * Answers which local time type a zone has at an instant, and builds zones from TZif data or from
 * a member of a ZIP archive. An archive lookup walks the central directory to the member and
 * passes the stream on to read_zone_file, which reads headers, data blocks and footer and hands
 * the result to the TimeZone constructor. The constructor checks the type indexes of transitions
 * and rule, so that lookups need not. zone_type_at first tries the answer kept from the last
 * search and otherwise consults the transitions or, from the last one on, the rule.
 */
#include "support/time/zone_file.h"

#include <algorithm>
#include <array>
#include <limits>

namespace support {

InvalidZoneData::InvalidZoneData(std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)) {}

namespace {

// These two stand for the open ends of an Answer that has no earlier or no later change.
constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

// Strictly ascending: two equal instants count as out of order. An empty list or a single
// transition passes.
bool ascending(const std::vector<Transition>& transitions) {
    return std::adjacent_find(transitions.begin(), transitions.end(), [](const Transition& a, const Transition& b) {
               return a.instant >= b.instant;
           }) == transitions.end();
}

}  // namespace

// The initializer of transitions_ascending_ and the checks below read the members, because the
// parameters have been moved from by then. It relies on transitions_ being declared before
// transitions_ascending_.
TimeZone::TimeZone(std::string name, std::vector<LocalTimeType> types, std::vector<Transition> transitions,
                   std::optional<ZoneRule> rule)
    : name_(std::move(name)), types_(std::move(types)), transitions_(std::move(transitions)), rule_(std::move(rule)),
      transitions_ascending_(ascending(transitions_)) {
    if (types_.empty()) throw InvalidZoneData();
    for (const Transition& transition : transitions_)
        if (transition.type_index >= types_.size()) throw InvalidZoneData();
    if (rule_ && (rule_->standard_index >= types_.size() || rule_->daylight_index >= types_.size()))
        throw InvalidZoneData();
    // With one type, every checked index is 0, so the answer holds for all time and no search ever
    // runs. Otherwise the range 1 to 0 is empty, so the first query fails holds_at and searches.
    last_answer_ = types_.size() == 1 ? Answer{0, earliest, latest} : Answer{first_type_index(), 1, 0};
}

// The kept answer is left out as well: it depends on past queries, not on the zone's data.
bool TimeZone::operator==(const TimeZone& other) const {
    return this == &other || (name_ == other.name_ && types_ == other.types_ && transitions_ == other.transitions_);
}

// Picks the type for instants before the first transition. Type 0 serves if no transition leads to
// it. Otherwise, if the first transition starts daylight time, the nearest standard type below its
// index is taken; failing that, the first standard type, and type 0 if all are daylight. With
// types standard, standard, daylight, a first transition to type 2 and a later one to type 0, the
// answer is 1.
std::size_t TimeZone::first_type_index() const {
    const bool first_type_used = std::any_of(transitions_.begin(), transitions_.end(),
                                             [](const Transition& transition) { return transition.type_index == 0; });
    if (!first_type_used) return 0;
    // The list is not empty here, since a transition to type 0 has just been found in it.
    const std::size_t first_transition_type = transitions_.front().type_index;
    if (types_[first_transition_type].is_daylight) {
        for (std::size_t index = first_transition_type; index-- > 0;)
            if (!types_[index].is_daylight) return index;
    }
    for (std::size_t index = 0; index < types_.size(); ++index)
        if (!types_[index].is_daylight) return index;
    return 0;
}

// Bisection for an instant from the first transition on and before the
// last one: the transition before the first one later than the instant.
// Written out rather than std::upper_bound, whose precondition (sorted
// instants) zone data need not meet.
TimeZone::Answer TimeZone::search_transitions(std::int64_t instant) const {
    // With instants 10, 20 and 30, the query 25 looks at 20, then at 30, and ends with low at 2:
    // the transition at 20 is in force and the answer holds from 20 to 29.
    std::size_t low = 0, high = transitions_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (instant < transitions_[middle].instant)
            high = middle;
        else
            low = middle + 1;
    }
    // search calls this only for instants at or after the first transition and before the last
    // one, so low ends between 1 and size - 1 even for unsorted data. The two bounds checks matter
    // only outside that range.
    const Transition& in_force = transitions_[low == 0 ? 0 : low - 1];
    const std::int64_t next = low == transitions_.size() ? latest : transitions_[low].instant - 1;
    return {in_force.type_index, in_force.instant, next};
}

TimeZone::Answer TimeZone::search(std::int64_t instant) const {
    // The rule governs only from the last transition on, so the front of its period is cut off
    // there: a period of 400 to 2000 with a last transition at 1000 gives 1000 to 2000.
    const auto from_rule = [&](std::int64_t first) {
        const RulePeriod period = rule_period_at(types_, *rule_, instant);
        return Answer{period.type_index, std::max(period.first, first), period.last};
    };
    // Settles the empty list before front() and back() are used. Without transitions the rule, if
    // there is one, covers all time.
    if (transitions_.empty()) return rule_ ? from_rule(earliest) : Answer{first_type_index(), earliest, latest};
    const Transition& first = transitions_.front();
    const Transition& last = transitions_.back();
    // Subtracting 1 cannot overflow, because the instant asked for is smaller still.
    if (instant < first.instant) return {first_type_index(), earliest, first.instant - 1};
    if (instant >= last.instant) return rule_ ? from_rule(last.instant) : Answer{last.type_index, last.instant, latest};
    return search_transitions(instant);
}

// Stores the answer in the zone although the zone is const, so further queries within the same
// range cost only two comparisons. The returned reference points into the zone's own types and
// lives no longer than the zone.
const LocalTimeType& zone_type_at(const TimeZone& zone, std::int64_t instant) {
    if (!zone.last_answer_.holds_at(instant)) {
        TimeZone::Answer answer = zone.search(instant);
        // Out of order, the neighbours of a transition say nothing of its range.
        if (!zone.transitions_ascending_) answer.first = answer.last = instant;
        zone.last_answer_ = answer;
    }
    return zone.types()[zone.last_answer_.type_index];
}

const LocalTimeType& first_type(const TimeZone& zone) { return zone.types()[zone.first_type_index()]; }

namespace {

// Buffered reading of zone data. A block is read in pieces, so room is
// only ever made for bytes that have actually arrived.
class ZoneDataReader {
public:
    explicit ZoneDataReader(ByteStream& stream) : stream_(stream) {}

    // The next byte, or none at the end of the data.
    std::optional<char> next_byte() {
        if (begin_ == end_ && !refill()) return std::nullopt;
        return buffer_[begin_++];
    }

    std::string block(std::uint64_t size) {
        std::string bytes;
        while (bytes.size() < size) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(size - bytes.size(), buffer_.size()));
            const std::size_t done = bytes.size();
            bytes.resize(done + piece);
            read_into(bytes.data() + done, piece);
        }
        return bytes;
    }

    void skip(std::uint64_t size) {
        std::array<char, 4096> scratch;
        while (size > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
            read_into(scratch.data(), piece);
            size -= piece;
        }
    }

private:
    // Discards the buffer's content, so it may run only once begin_ has caught up with end_. A
    // read of zero bytes counts as the end of the data.
    bool refill() {
        begin_ = 0;
        end_ = stream_.read(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    // Copies what the buffer holds and refills as often as needed, so one block may span several
    // reads of the stream. Running dry with bytes still owed is an error here, whereas next_byte
    // reports the end as none.
    void read_into(char* destination, std::size_t count) {
        while (count > 0) {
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
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

std::uint32_t big_endian_32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int64_t big_endian_time(const char* bytes, std::size_t time_size) {
    if (time_size == 4) return static_cast<std::int32_t>(big_endian_32(bytes));
    const std::uint64_t value = (static_cast<std::uint64_t>(big_endian_32(bytes)) << 32) | big_endian_32(bytes + 4);
    return static_cast<std::int64_t>(value);
}

struct Header {
    char version;
    std::uint64_t ut_indicators, standard_indicators, leap_seconds, transitions, types, abbreviation_bytes;

    // Adds up the same parts that read_data_blocks consumes, and has to change together with it.
    // One transition, one type and 4 abbreviation bytes make 5 + 6 + 4 = 15 at a time size of 4.
    std::uint64_t data_size(std::uint64_t time_size) const {
        return transitions * (time_size + 1) + types * 6 + abbreviation_bytes + leap_seconds * (time_size + 4) +
               standard_indicators + ut_indicators;
    }
};

bool is_known_version(char version) { return version == '\0' || version == '2' || version == '3' || version == '4'; }

// Errors in the first header carry the general message; only those in the second header say what
// went wrong.
InvalidZoneData header_error(bool second, const char* second_message) {
    return second ? InvalidZoneData(second_message) : InvalidZoneData();
}

// A header, each part checked as soon as it is read. The second header of
// version 2 and later must repeat the first one's version.
Header read_header(ZoneDataReader& reader, std::optional<char> first_version = std::nullopt) {
    const bool second = first_version.has_value();
    if (reader.block(4) != "TZif") throw header_error(second, "Missing version 2+ header");
    const char version = reader.block(1)[0];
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
        const auto abbreviation_index = static_cast<unsigned char>(records[at + 5]);
        if (abbreviation_index >= abbreviations.size()) throw InvalidZoneData();
        const std::size_t nul = abbreviations.find('\0', abbreviation_index);
        // Without a closing NUL the abbreviation runs to the end of the text, since substr takes
        // npos as all the rest. An index may also point into the middle of a longer abbreviation
        // and yield its tail.
        types.push_back({abbreviations.substr(abbreviation_index, nul == std::string::npos ? nul : nul - abbreviation_index),
                         static_cast<std::int32_t>(big_endian_32(records.data() + at)), records[at + 4] != 0});
    }
    return types;
}

struct ZoneData {
    std::vector<LocalTimeType> types;
    std::vector<Transition> transitions;
};

ZoneData read_data_blocks(ZoneDataReader& reader, const Header& header, std::size_t time_size) {
    const std::string times = reader.block(header.transitions * time_size);
    const std::string indexes = reader.block(header.transitions);
    const std::string records = reader.block(header.types * 6);
    const std::string abbreviations = reader.block(header.abbreviation_bytes);
    reader.skip(header.leap_seconds * (time_size + 4) + header.standard_indicators + header.ut_indicators);
    ZoneData data{build_types(records, abbreviations), {}};
    data.transitions.reserve(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto type_index = static_cast<std::uint8_t>(indexes[i]);
        if (type_index >= data.types.size()) throw InvalidZoneData();
        // Times and indexes are parallel arrays: with 8-byte times, transition 2 has its time at
        // byte 16 of times and its type at byte 2 of indexes.
        data.transitions.push_back({big_endian_time(times.data() + i * time_size, time_size), type_index});
    }
    return data;
}

// The footer of version 2 and later: a line feed, the rule text, a line feed.
std::string read_footer(ZoneDataReader& reader) {
    if (reader.next_byte() != '\n') throw InvalidZoneData("Missing TZ footer");
    std::optional<char> byte = reader.next_byte();
    if (!byte) throw InvalidZoneData("Missing TZ string");
    std::string footer;
    for (; byte && *byte != '\n'; byte = reader.next_byte()) footer += *byte;
    return footer;
}

TimeZone read_zone_data(std::string name, ZoneDataReader& reader) {
    const Header header = read_header(reader);
    if (header.version == '\0') {
        ZoneData data = read_data_blocks(reader, header, 4);
        return TimeZone(std::move(name), std::move(data.types), std::move(data.transitions), std::nullopt);
    }

    reader.skip(header.data_size(4));
    const char version = header.version;
    // The second header is read while the arguments are evaluated, and so before the blocks that
    // follow it.
    ZoneData data = read_data_blocks(reader, read_header(reader, version), 8);

    const std::string footer = read_footer(reader);
    std::optional<ZoneRule> rule;
    if (!footer.empty()) {
        rule = parse_zone_rule(footer, data.types, version != '2');
        if (!rule) throw InvalidZoneData("Invalid TZ string: " + footer);
    }
    return TimeZone(std::move(name), std::move(data.types), std::move(data.transitions), std::move(rule));
}

}  // namespace

TimeZone read_zone_file(std::string name, ByteStream& stream) {
    ZoneDataReader reader(stream);
    try {
        return read_zone_data(std::move(name), reader);
    } catch (const IOError&) {
        // The read error travels along as the cause.
        throw InvalidZoneData(std::string(malformed_zone_message), std::current_exception());
    }
}

TimeZone read_zone_file(std::string name, std::string_view bytes) {
    // The stream is given the name before the next line moves it into the zone.
    MemoryStream stream(bytes, name);
    return read_zone_file(std::move(name), stream);
}

namespace {

constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint32_t directory_entry_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint64_t end_of_directory_size = 22;

// Little-endian fields of a ZIP archive, read one after the other.
class ArchiveReader {
public:
    explicit ArchiveReader(ByteStream& stream) : stream_(stream) {}

    void seek(std::uint64_t offset) { stream_.seek(offset); }

    void skip(std::size_t count) {
        std::array<char, 256> scratch;
        while (count > 0) {
            const std::size_t piece = std::min(count, scratch.size());
            read_exactly(stream_, scratch.data(), piece);
            count -= piece;
        }
    }

    std::uint32_t u16() { return field(2); }
    std::uint32_t u32() { return field(4); }

    std::string text(std::size_t size) {
        std::string bytes(size, '\0');
        read_exactly(stream_, bytes.data(), size);
        return bytes;
    }

private:
    std::uint32_t field(std::size_t size) {
        std::array<char, 4> bytes{};
        read_exactly(stream_, bytes.data(), size);
        std::uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }

    ByteStream& stream_;
};

struct DirectoryEntry {
    std::uint32_t compression;
    std::uint32_t name_length;
    std::uint32_t extra_length;
    std::uint32_t comment_length;
    std::uint32_t local_header;
};

// The fixed fields of a central directory entry after its signature.
DirectoryEntry read_directory_entry(ArchiveReader& reader) {
    DirectoryEntry entry{};
    reader.skip(6);  // versions, flags
    entry.compression = reader.u16();
    reader.skip(12);  // time, date, CRC-32, compressed size
    reader.u32();     // uncompressed size, not needed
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
    // This reader and the caller's share the stream's position, so the seek moves both; the caller
    // reads nothing more after this call.
    ArchiveReader reader(archive);
    reader.seek(entry.local_header);
    if (reader.u32() != local_header_signature) throw invalid();
    reader.skip(4);  // version, flags
    if (reader.u16() != 0) throw invalid();
    reader.skip(16);  // time, date, CRC-32, sizes
    if (reader.u16() != entry.name_length) throw invalid();
    const std::uint32_t extra_length = reader.u16();
    if (reader.text(entry.name_length) != zone_name) throw invalid();
    reader.skip(extra_length);
    return read_zone_file(std::string(zone_name), archive);
}

}  // namespace

std::optional<TimeZone> read_zone_archive(std::string_view zone_name, ByteStream& archive,
                                          const std::string& archive_path) {
    ArchiveReader reader(archive);
    // Looks in one place only, the last 22 bytes. Nothing searches backwards for the record, so an
    // archive that ends in a comment fails the signature test.
    archive.seek_before_end(end_of_directory_size);
    if (reader.u32() != end_of_directory_signature) throw InvalidZoneData("Corrupt ZIP file " + archive_path);
    reader.skip(6);  // disk numbers, entries on this disk
    const std::uint32_t entry_count = reader.u16();
    reader.skip(4);  // directory size
    reader.seek(reader.u32());
    for (std::uint32_t i = 0; i < entry_count; ++i) {
        // An entry without the signature ends the search with none rather than an error.
        if (reader.u32() != directory_entry_signature) return std::nullopt;
        const DirectoryEntry entry = read_directory_entry(reader);
        if (reader.text(entry.name_length) != zone_name) {
            reader.skip(entry.extra_length + entry.comment_length);
            continue;
        }
        if (entry.compression != 0)
            throw InvalidZoneData("Unsupported compression in ZIP file: " + archive_path);
        return read_member(zone_name, archive, entry, archive_path);
    }
    return std::nullopt;
}

std::optional<TimeZone> read_zone_archive(std::string_view zone_name, const std::string& archive_path) {
    // The stream closes on return; the zone keeps its own strings and lists and does not need it.
    FileStream archive(archive_path);
    return read_zone_archive(zone_name, archive, archive_path);
}

}  // namespace support
