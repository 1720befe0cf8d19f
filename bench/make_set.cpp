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
constexpr std::int64_t first_date = 1263513600;  // 2010-01-15T00:00:00Z
// The mean Gregorian month: steps of it from the middle of a month stay
// within a day or two of the middle of each later one for these 60 months.
constexpr std::int64_t mean_month = 2629746;

std::string name_of(long index, long every) {
    char name[64];
    if (every > 0 && index % every == 0) {
        const std::int64_t seconds = first_date + index / every % months * mean_month + index % 3600;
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
