#include "support/files/file_ops.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/descriptor_io.h"
#include "support/errors.h"
#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

namespace {

constexpr std::size_t chunk_size = 32768;
constexpr mode_t permission_mask = 0777;
constexpr mode_t mode_bits_mask = 07777;  // with the set-id and sticky bits
// An open descriptor with the path it was opened with, closed at most once.
class OpenFile {
public:
    OpenFile(int descriptor, const std::string& path) : descriptor_(descriptor), path_(path) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // A safety net only: copy_file closes both files explicitly.
    ~OpenFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }

    // Marked closed before the call; EINTR and EINPROGRESS count as closed.
    void close() {
        if (descriptor_ < 0) return;
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0 && errno != EINTR && errno != EINPROGRESS)
            throw io_error("Error closing file", errno, path_);
    }

private:
    int descriptor_;
    const std::string& path_;
};

struct stat open_file_status(const OpenFile& file) {
    struct stat status;
    if (::fstat(file.descriptor(), &status) != 0) throw io_error("Unable to get info", errno);
    return status;
}

std::size_t read_chunk(const OpenFile& source, char* chunk) {
    for (;;) {
        const ssize_t got = ::read(source.descriptor(), chunk, chunk_size);
        if (got >= 0) return static_cast<std::size_t>(got);
        int error_number = errno;
        if (error_number == EAGAIN) error_number = wait_until_ready(source.descriptor(), POLLIN);
        if (error_number != 0) throw io_error("read", error_number, source.path());
    }
}

void write_all(const OpenFile& destination, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    if (const int error_number = write_fully(destination.descriptor(), std::string_view(bytes, count), done))
        throw io_error("write", error_number, destination.path());
}

// The destination of a copy: full chunks go straight to the system, shorter
// ones gather in the output buffer until it would overflow or the file closes.
class Destination {
public:
    Destination(int descriptor, const std::string& path) : file_(descriptor, path) {}

    const OpenFile& file() const { return file_; }

    void write(const char* bytes, std::size_t count) {
        if (count == chunk_size) {
            flush();
            write_all(file_, bytes, count);
            return;
        }
        if (pending_ + count > chunk_size) flush();
        std::memcpy(buffer_.data() + pending_, bytes, count);
        pending_ += count;
    }

    // Writes out the buffer, then closes the descriptor, also when the write fails.
    void close() {
        try {
            flush();
        } catch (...) {
            file_.close();
            throw;
        }
        file_.close();
    }

private:
    // Taken as written before the call, so a failed write is never repeated.
    void flush() {
        const std::size_t count = pending_;
        pending_ = 0;
        write_all(file_, buffer_.data(), count);
    }

    OpenFile file_;
    std::array<char, chunk_size> buffer_;
    std::size_t pending_ = 0;
};

int open_source(const std::string& path) {
    // Non-blocking from the start, so that opening a FIFO cannot stall the run.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) throw FileError("Error opening file with mode 'r'", errno, path);
    return descriptor;
}

int open_destination(const std::string& path, mode_t bits) {
    // Non-blocking from the start too: a FIFO there with no reader fails at
    // once (ENXIO) instead of stalling the run.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, bits);
    if (descriptor < 0) throw FileError("Error opening file with mode 'wb'", errno, path);
    return descriptor;
}

void make_non_blocking(const OpenFile& file) {
    const int flags = ::fcntl(file.descriptor(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) return;
    if (flags < 0 || ::fcntl(file.descriptor(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw FileError("Error opening file with mode 'wb'", errno, file.path());
}

// Only a regular file is copied: a directory would otherwise empty the
// destination before its first read fails, and a FIFO could stall the run.
void refuse_irregular_source(const struct stat& status, const std::string& source) {
    if (S_ISREG(status.st_mode)) return;
    if (S_ISDIR(status.st_mode)) throw io_error("read", EISDIR, source);
    throw IOError("read (" + source + "): Not a regular file", EINVAL);
}

// What a status query of the destination has just found (none: nothing
// there), so that it is not asked twice; null when it was not asked yet.
using KnownStatus = const std::optional<struct stat>*;

bool names_source(const std::string& destination, KnownStatus destination_status, const struct stat& source_status) {
    if (!destination_status) return names_file(destination, source_status);
    return *destination_status && identity_of(**destination_status) == identity_of(source_status);
}

// Opening the source itself for writing would empty the only copy of its bytes.
void refuse_same_file(const struct stat& source_status, const std::string& source, const std::string& destination,
                      KnownStatus destination_status) {
    if (names_source(destination, destination_status, source_status))
        throw FileError("Error copying file", "Source and destination are the same file", EINVAL, source,
                        destination);
}

// Fixed before the first byte: a new file whose bits the umask reduced, or
// an existing file that had other bits. An existing file's set-user-ID,
// set-group-ID and sticky bits count as other bits, so that the new bytes
// never run with the rights of that file's owner.
void settle_permission_bits(const OpenFile& destination, mode_t bits) {
    if ((open_file_status(destination).st_mode & mode_bits_mask) == bits) return;
    if (::fchmod(destination.descriptor(), bits) != 0)
        throw FileError("Error changing permissions", errno, destination.path());
}

void stream(const OpenFile& source, Destination& destination) {
    std::array<char, chunk_size> chunk;
    while (const std::size_t got = read_chunk(source, chunk.data())) destination.write(chunk.data(), got);
}

void copy_from_open_source(const OpenFile& source, const std::string& destination_path,
                           KnownStatus destination_status) {
    const struct stat status = open_file_status(source);
    refuse_irregular_source(status, source.path());
    const mode_t bits = status.st_mode & permission_mask;
    refuse_same_file(status, source.path(), destination_path, destination_status);
    Destination destination(open_destination(destination_path, bits), destination_path);
    try {
        make_non_blocking(destination.file());
        settle_permission_bits(destination.file(), bits);
        stream(source, destination);
    } catch (...) {
        destination.close();  // a failure here leaves in place of the first error
        throw;
    }
    destination.close();
}

}  // namespace

void make_directory(const std::string& path) {
    constexpr mode_t new_directory_mode = 0777;
    if (::mkdir(path.c_str(), new_directory_mode) != 0) throw FileError("Unable to create directory", errno, path);
}

void make_directories(const std::string& path) {
    if (is_directory(path)) return;
    std::string ancestor;
    for (std::size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
         slash = path.find('/', slash + 1)) {
        if (slash > 0 && path[slash - 1] == '/') continue;  // a repeated "/" adds no level
        ancestor.assign(path, 0, slash == 0 ? 1 : slash);
        if (!is_directory(ancestor)) make_directory(ancestor);
    }
    if (!is_directory(path)) make_directory(path);
}

namespace {

void copy_file_onto(const std::string& source_path, const std::string& destination_path,
                    KnownStatus destination_status) {
    OpenFile source(open_source(source_path), source_path);
    try {
        copy_from_open_source(source, destination_path, destination_status);
    } catch (...) {
        source.close();
        throw;
    }
    source.close();
}

}  // namespace

void copy_entry(const std::string& source, const std::string& destination) {
    // One status query serves both the directory test and the same-file check.
    const std::optional<struct stat> status = status_following_links(destination);
    if (status && S_ISDIR(status->st_mode))
        copy_file(source, join_path(destination, last_component(source)));
    else
        copy_file_onto(source, destination, &status);
}

void copy_file(const std::string& source_path, const std::string& destination_path) {
    copy_file_onto(source_path, destination_path, nullptr);
}

}  // namespace support
