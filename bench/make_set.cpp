// Makes a file set for the benchmark: make_set DIRECTORY COUNT SIZE EVERY
// creates COUNT files of SIZE bytes in DIRECTORY (which must exist); every
// EVERY-th file (1: all of them, 0: none) has a timestamp at the start of
// its name, spread over 60 months, so the files fall into 60 grouping
// directories; the others have none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int months = 60;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::string name_of(long index, long every) {
    char name[64];
    if (every > 0 && index % every == 0) {
        const int month = static_cast<int>(index / every % months);
        const std::int64_t seconds = days_from_civil(2010 + month / 12, month % 12 + 1, 15) * 86400 + index % 3600;
        std::snprintf(name, sizeof name, "%lld_photo_%07ld.jpg", static_cast<long long>(seconds), index);
    } else {
        std::snprintf(name, sizeof name, "notes_%07ld.txt", index);
    }
    return name;
}

void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_set DIRECTORY COUNT SIZE EVERY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const long count = std::atol(argv[2]);
    const long long size = std::atoll(argv[3]);
    const long every = std::atol(argv[4]);
    // Bytes that differ from file to file: each starts at its own offset.
    constexpr std::size_t piece_size = 1 << 20;
    constexpr std::size_t offsets = 4096;
    std::vector<char> block(piece_size + offsets);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (long index = 0; index < count; ++index) {
        const std::string path = directory + "/" + name_of(index, every);
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0) fail(path);
        for (long long left = size; left > 0;) {
            const std::size_t piece = left < static_cast<long long>(piece_size) ? left : piece_size;
            const ssize_t written = ::write(descriptor, block.data() + index % offsets, piece);
            if (written <= 0) fail(path);
            left -= written;
        }
        if (::close(descriptor) != 0) fail(path);
    }
    return 0;
}
