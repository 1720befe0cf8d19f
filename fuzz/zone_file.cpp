// Fuzz target: the TZif reader, then lookups at instants taken from the
// zone and from the input's last bytes, checked against a plain reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/zone_check.h"
#include "support/time/byte_stream.h"
#include "support/time/byte_stream_testing.h"
#include "support/time/tzif_reader.h"

namespace {

// Hands out at most `piece` bytes per read, as a file or a pipe may.
class ChunkedStream final : public support::ByteStream {
public:
    ChunkedStream(std::string_view bytes, std::size_t piece) : memory_(bytes, "chunked"), piece_(piece) {}
    std::size_t read(char* buffer, std::size_t count) override { return memory_.read(buffer, std::min(count, piece_)); }
    void seek(std::uint64_t offset) override { memory_.seek(offset); }
    void seek_before_end(std::uint64_t distance) override { memory_.seek_before_end(distance); }

private:
    support::MemoryStream memory_;
    std::size_t piece_;
};

struct Outcome {
    std::optional<support::TimeZone> zone;
    std::string error;
};

// Only the messages of invalid zone data that the reader documents.
void check_message(const std::string& message, std::string_view bytes) {
    const std::string_view footer_prefix = "Invalid TZ string: ";
    if (message.starts_with(footer_prefix)) {
        const std::string footer = message.substr(footer_prefix.size());
        std::vector<support::LocalTimeType> types;
        const bool extended = bytes.size() > 4 && bytes[4] != '2';
        FUZZ_REQUIRE(footer.find('\n') == std::string::npos, "a footer with a line feed: " + message);
        FUZZ_REQUIRE(!support::parse_zone_rule(footer, types, extended), "a footer rejected that reads: " + message);
        return;
    }
    for (const char* documented : {"Malformed time zone information", "Missing version 2+ header", "Version mismatch",
                                   "Missing TZ footer", "Missing TZ string"})
        if (message == documented) return;
    fuzz::fail("an undocumented message: " + message);
}

// Any error but invalid zone data escapes, and libFuzzer reports it.
Outcome read(std::string_view bytes, support::ByteStream& stream) {
    try {
        return {support::read_zone_file("Fuzz/Zone", stream), ""};
    } catch (const support::InvalidZoneData& error) {
        check_message(error.message(), bytes);
        return {std::nullopt, error.message()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    support::MemoryStream whole(bytes, "memory");
    const Outcome outcome = read(bytes, whole);

    ChunkedStream chunked(bytes, 1 + size % 7);
    const Outcome in_pieces = read(bytes, chunked);
    FUZZ_REQUIRE(outcome.error == in_pieces.error,
                 "read whole: '" + outcome.error + "', in pieces: '" + in_pieces.error + "'");
    if (!outcome.zone) return 0;
    FUZZ_REQUIRE(fuzz::same_zone(*outcome.zone, *in_pieces.zone), "another zone when read in pieces");
    if (size > 4 && bytes[4] == '\0') FUZZ_REQUIRE(!outcome.zone->rule(), "a version 1 zone with a rule");

    // The last bytes steer some of the instants (bytes after the footer are
    // never read, so the fuzzer may append them freely).
    fuzz::InputReader tail(data + (size > 24 ? size - 24 : 0), size > 24 ? 24 : size);
    std::vector<std::int64_t> seeds;
    while (!tail.empty()) seeds.push_back(tail.instant());
    fuzz::check_zone(*outcome.zone, seeds);
    return 0;
}
