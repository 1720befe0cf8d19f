#pragma once
// Byte streams to read zone data from; the program reads files of the system.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "support/errors.h"
#include "support/file_descriptor.h"

namespace support {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to `count` bytes at the current position; fewer only at the
    // end of the data. Raises IOError.
    virtual std::size_t read(char* buffer, std::size_t count) = 0;
    // Moves to an offset from the start; raises IOError ("Unable to seek").
    virtual void seek(std::uint64_t offset) = 0;
    // Moves to `distance` bytes before the end; raises IOError ("Unable to
    // seek") when the data is shorter than that.
    virtual void seek_before_end(std::uint64_t distance) = 0;
};

// Reads exactly `count` bytes into `buffer`, raising the IOError "End of
// file reached" when the data ends first.
void read_exactly(ByteStream& stream, char* buffer, std::size_t count);

// The IOError of data that ends too early.
IOError end_of_file_error();

// A file opened read-only and non-blocking; closed when the stream goes.
class FileStream final : public ByteStream {
public:
    // Raises the FileError of opening ("Error opening file with mode 'r'").
    explicit FileStream(std::string path);

    std::size_t read(char* buffer, std::size_t count) override;
    void seek(std::uint64_t offset) override;
    void seek_before_end(std::uint64_t distance) override;
    // The status of the open file (fstat); raises IOError ("Unable to get info").
    struct stat status() const;

private:
    std::string path_;
    FileDescriptor descriptor_;
};

}  // namespace support
