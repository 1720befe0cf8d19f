// Fuzz target: the zone archive reader, on a temporary archive file and on
// the same bytes in memory. The input is the zone name, a line feed and
// the archive.
#include "support/time/zone_archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "fuzz/check.h"
#include "fuzz/zone_check.h"
#include "support/time/byte_stream.h"
#include "support/time/byte_stream_testing.h"

namespace {

// One scratch file for the whole run, rewritten for each input and removed
// when the run ends normally.
class ScratchFile {
public:
    ScratchFile() {
        const char* directory = std::getenv("TMPDIR");
        path_ = std::string(directory && *directory ? directory : "/tmp") + "/zone_archive.XXXXXX";
        descriptor_ = ::mkstemp(path_.data());
        if (descriptor_ < 0) fuzz::fail("cannot make a scratch file in " + path_);
    }
    ~ScratchFile() {
        ::close(descriptor_);
        std::remove(path_.c_str());
    }

    void hold(std::string_view bytes) {
        if (::ftruncate(descriptor_, 0) != 0 ||
            ::pwrite(descriptor_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            fuzz::fail("cannot write the scratch file " + path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int descriptor_;
};

struct Outcome {
    std::optional<support::TimeZone> zone;
    std::string error;  // kind and message
};

// The reader's own errors: invalid zone data, and the input/output errors
// of an archive that ends early or is too short to hold its end record.
// Anything else escapes, and libFuzzer reports it.
template <typename Read>
Outcome outcome_of(Read read) {
    try {
        return {read(), ""};
    } catch (const support::InvalidZoneData& error) {
        return {std::nullopt, "InvalidZoneData: " + error.message()};
    } catch (const support::FileError& error) {
        fuzz::fail("a file error from an archive that exists: " + error.message());
    } catch (const support::IOError& error) {
        const std::string& message = error.message();
        FUZZ_REQUIRE(message == "End of file reached" || message.starts_with("Unable to seek ("),
                     "an undocumented input/output error: " + message);
        return {std::nullopt, "IOError: " + message};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile scratch;
    fuzz::InputReader input(data, size);
    const std::string zone_name(input.line());
    const std::string_view archive = input.rest();
    scratch.hold(archive);

    const Outcome from_file = outcome_of([&] { return support::read_zone_archive(zone_name, scratch.path()); });
    const Outcome from_memory = outcome_of([&] {
        support::MemoryStream stream(archive, scratch.path());
        return support::read_zone_archive(zone_name, stream, scratch.path());
    });
    FUZZ_REQUIRE(from_file.error == from_memory.error,
                 "from the file: '" + from_file.error + "', from memory: '" + from_memory.error + "'");
    FUZZ_REQUIRE(from_file.zone.has_value() == from_memory.zone.has_value(), "a zone from one reading alone");
    if (!from_file.zone) return 0;
    FUZZ_REQUIRE(fuzz::same_zone(*from_file.zone, *from_memory.zone), "another zone from memory");
    const std::string& found_name = from_file.zone->name();
    FUZZ_REQUIRE(found_name == zone_name, "a zone under another name: " + found_name);
    fuzz::check_zone(*from_file.zone, {});
    return 0;
}
