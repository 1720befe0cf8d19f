#include "support/time/byte_stream.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace support {

// A read may deliver less than asked, so the rest is requested again: 44 bytes may come as 30 and
// then 14. When the data ends early, the buffer is left partly filled.
void read_exactly(ByteStream& stream, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = stream.read(buffer + done, count - done);
        if (got == 0) throw end_of_file_error();
        done += got;
    }
}

IOError end_of_file_error() { return IOError("End of file reached", 0); }

// Non-blocking, and never the controlling terminal: should a FIFO or a
// terminal take the place of a file that was found to be regular, opening
// and reading it do not wait.
FileStream::FileStream(std::string path)
    : path_(std::move(path)), descriptor_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {
    if (!descriptor_.is_open()) throw FileError("Error opening file with mode 'r'", errno, path_);
}

std::size_t FileStream::read(char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(descriptor_.get(), buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw io_error("read", errno, path_);
    }
}

void FileStream::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw io_error("Unable to seek", EINVAL, path_);
    if (::lseek(descriptor_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        throw io_error("Unable to seek", errno, path_);
}

void FileStream::seek_before_end(std::uint64_t distance) {
    if (distance > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw io_error("Unable to seek", EINVAL, path_);
    if (::lseek(descriptor_.get(), -static_cast<off_t>(distance), SEEK_END) < 0)
        throw io_error("Unable to seek", errno, path_);
}

struct stat FileStream::status() const {
    struct stat status;
    if (::fstat(descriptor_.get(), &status) != 0) throw io_error("Unable to get info", errno, path_);
    return status;
}

}  // namespace support
