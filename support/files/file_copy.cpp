#include "support/files/file_copy.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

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

// Runs `step`, then closes `file`, also when the step fails; a failed close
// leaves in place of the step's error.
template <typename File, typename Step>
void then_close(File& file, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (...) {
        file.close();
        throw;
    }
    file.close();
}

// An open descriptor with the path it was opened with, closed at most once.
class OpenFile {
public:
    OpenFile(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // A safety net only: a copy closes both files explicitly.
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
    std::string path_;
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
    Destination(int descriptor, std::string path) : file_(descriptor, std::move(path)) {}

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
        then_close(file_, [&] { flush(); });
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
    // Non-blocking from the start too: a FIFO that appears there with no
    // reader fails at once (ENXIO) instead of stalling the run.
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
    throw not_a_regular_file("read", source);
}

// Only a regular file receives a copy: a device, a FIFO or a socket would
// take the bytes elsewhere (or hold the run) while the entry counts as
// copied, and a move would then remove its source. A directory is left to
// the open, which refuses it.
void refuse_irregular_destination(const std::optional<struct stat>& status, const std::string& destination) {
    if (status && !S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode))
        throw not_a_regular_file("write", destination);
}

// Opening the source itself for writing would empty the only copy of its bytes.
void refuse_same_file(const struct stat& source_status, const std::string& source, const std::string& destination,
                      const std::optional<struct stat>& destination_status) {
    if (destination_status && identity_of(*destination_status) == identity_of(source_status))
        throw FileError("Error copying file", "Source and destination are the same file", EINVAL, source, destination);
}

// What stands at the destination once it is open decides, for it may have
// changed since its status was taken. Then the bits are fixed before the
// first byte: a new file whose bits the umask reduced, or an existing file
// that had other bits. An existing file's set-user-ID, set-group-ID and
// sticky bits count as other bits, so that the new bytes never run with the
// rights of that file's owner.
void settle_regular_destination(const OpenFile& destination, mode_t bits) {
    const struct stat status = open_file_status(destination);
    if (!S_ISREG(status.st_mode)) throw not_a_regular_file("write", destination.path());
    if ((status.st_mode & mode_bits_mask) == bits) return;
    if (::fchmod(destination.descriptor(), bits) != 0)
        throw FileError("Error changing permissions", errno, destination.path());
}

void stream(const OpenFile& source, Destination& destination) {
    std::array<char, chunk_size> chunk;
    while (const std::size_t got = read_chunk(source, chunk.data())) destination.write(chunk.data(), got);
}

// Opens the source and hands it, known to be a regular file, with its
// status to `use`; the source is closed on every way out. Returns that status.
template <typename Use>
struct stat from_regular_source(const std::string& path, Use&& use) {
    OpenFile source(open_source(path), path);
    struct stat status;
    then_close(source, [&] {
        status = open_file_status(source);
        refuse_irregular_source(status, source.path());
        use(source, status);
    });
    return status;
}

// The copy from an open source, given what a status query of the
// destination found (none: nothing there, or nothing it could tell).
void store(const OpenFile& source, const struct stat& source_status, const std::string& destination_path,
           const std::optional<struct stat>& destination_status) {
    refuse_same_file(source_status, source.path(), destination_path, destination_status);
    refuse_irregular_destination(destination_status, destination_path);
    const mode_t bits = source_status.st_mode & permission_mask;
    Destination destination(open_destination(destination_path, bits), destination_path);
    then_close(destination, [&] {
        make_non_blocking(destination.file());
        settle_regular_destination(destination.file(), bits);
        stream(source, destination);
    });
}

}  // namespace

struct stat copy_entry(const std::string& source, const std::string& destination) {
    // One status query serves the directory test and the checks before the open.
    const std::optional<struct stat> status = status_following_links(destination);
    if (status && S_ISDIR(status->st_mode)) return copy_file(source, join_path(destination, last_component(source)));
    return from_regular_source(source, [&](const OpenFile& file, const struct stat& source_status) {
        store(file, source_status, destination, status);
    });
}

struct stat copy_file(const std::string& source, const std::string& destination) {
    return from_regular_source(source, [&](const OpenFile& file, const struct stat& source_status) {
        store(file, source_status, destination, status_if_any(destination));
    });
}

struct stat copy_file(const std::string& source, const std::string& destination,
                      const std::optional<struct stat>& destination_status) {
    return from_regular_source(source, [&](const OpenFile& file, const struct stat& source_status) {
        store(file, source_status, destination, destination_status);
    });
}

}  // namespace support
