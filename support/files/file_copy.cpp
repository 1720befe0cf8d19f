#include "support/files/file_copy.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/descriptor_io.h"
#include "support/errors.h"
#include "support/file_descriptor.h"
#include "support/files/file_status.h"
#include "support/paths.h"

namespace support {

namespace {

constexpr std::size_t chunk_size = 32768;
constexpr mode_t permission_mask = 0777;
constexpr mode_t mode_bits_mask = 07777;  // with the set-id and sticky bits
constexpr mode_t set_id_bits = S_ISUID | S_ISGID;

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

// Both opens are non-blocking from the start, so that a FIFO cannot stall
// the run (one at the destination with no reader fails at once, ENXIO), and
// neither lets a terminal become the controlling one.
constexpr int open_flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int open_source(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | open_flags);
    if (descriptor < 0) throw FileError("Error opening file with mode 'r'", errno, path);
    return descriptor;
}

// Not emptied by the open: what the open reached is checked before a byte
// of it changes.
int open_destination(const std::string& path, mode_t bits) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | open_flags, bits);
    if (descriptor < 0) throw FileError("Error opening file with mode 'wb'", errno, path);
    return descriptor;
}

// Only a regular file is copied: a directory would otherwise empty the
// destination before its first read fails, and a FIFO could stall the run.
void refuse_irregular_source(const struct stat& status, const std::string& source) {
    if (S_ISREG(status.st_mode)) return;
    if (S_ISDIR(status.st_mode)) throw io_error("read", EISDIR, source);
    throw not_a_regular_file("read", source);
}

// Refuses a destination, by a status taken before its open or by that of
// the open file, when it is the source's own file (writing it would empty
// the only copy of its bytes) or no regular file: a device, a FIFO or a
// socket would take the bytes elsewhere (or hold the run) while the entry
// counts as copied, and a move would then remove its source. A directory is
// left to the open, which refuses it.
void refuse_unfit_destination(const SourceFile& source, const std::string& destination, const struct stat& status) {
    if (identity_of(status) == identity_of(source.status))
        throw FileError("Error copying file", "Source and destination are the same file", EINVAL, source.file.path(),
                        destination);
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) throw not_a_regular_file("write", destination);
}

// An empty file needs no emptying, unless it has a set-id bit: the
// truncation drops those where the writer may not change the file's mode.
void empty(const OpenFile& destination, const struct stat& status) {
    if (status.st_size == 0 && (status.st_mode & set_id_bits) == 0) return;
    if (::ftruncate(destination.descriptor(), 0) != 0)
        throw FileError("Error opening file with mode 'wb'", errno, destination.path());
}

// The bits are fixed before the first byte: a new file whose bits the umask
// reduced, or an existing file that had other bits. An existing file's
// set-user-ID, set-group-ID and sticky bits count as other bits, so that the
// new bytes never run with the rights of that file's owner. A writer who
// does not own the file may not drop them (EPERM); where the nine bits are
// right already the copy goes on, for the system itself drops set-user-ID
// (and set-group-ID with group execute) once such a writer truncates or
// writes the file.
void settle_bits(const OpenFile& destination, const struct stat& status, mode_t bits) {
    if ((status.st_mode & mode_bits_mask) == bits) return;
    if (::fchmod(destination.descriptor(), bits) == 0) return;
    const int error_number = errno;
    if (error_number == EPERM && (status.st_mode & permission_mask) == bits) return;
    throw FileError("Error changing permissions", error_number, destination.path());
}

// What the open reached decides, for the destination may have changed since
// its status was taken.
void prepare(const OpenFile& destination, const SourceFile& source, mode_t bits) {
    const struct stat status = open_file_status(destination);
    refuse_unfit_destination(source, destination.path(), status);
    empty(destination, status);
    settle_bits(destination, status, bits);
}

void stream(const OpenFile& source, Destination& destination) {
    std::array<char, chunk_size> chunk;
    while (const std::size_t got = read_chunk(source, chunk.data())) destination.write(chunk.data(), got);
}

mode_t bits_of(const SourceFile& source) { return source.status.st_mode & permission_mask; }

// Copies into the destination, opened as `descriptor`, once what the open
// reached has passed its checks.
void write_into(const SourceFile& source, int descriptor, const std::string& path) {
    Destination destination(descriptor, path);
    then_close(destination, [&] {
        prepare(destination.file(), source, bits_of(source));
        stream(source.file, destination);
    });
}

// The copy from an open regular source, given what a status query of the
// destination found.
void store(const SourceFile& source, const std::string& path, const std::optional<struct stat>& destination_status) {
    if (destination_status) refuse_unfit_destination(source, path, *destination_status);
    write_into(source, open_destination(path, bits_of(source)), path);
}

// The common case, a destination that is not there yet, needs no status
// query: the open itself makes the file, and fails (whatever stands there,
// links included, or whatever else goes wrong) rather than reach an
// existing one. Returns whether it made and wrote the file. When it did
// not, the status query and the open that follow meet the same failure, if
// it was one, and report it.
bool store_new(const SourceFile& source, const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | open_flags, bits_of(source));
    if (descriptor < 0) return false;
    write_into(source, descriptor, path);
    return true;
}

void store_new_or_over(const SourceFile& source, const std::string& path) {
    if (!store_new(source, path)) store(source, path, status_ignoring_errors(path));
}

// Takes the status of the open source and hands both to `step`; the
// source is closed on every way out. Returns that status.
template <typename Step>
struct stat with_status(int descriptor, const std::string& path, Step&& step) {
    SourceFile source{OpenFile(descriptor, path), {}};
    then_close(source.file, [&] {
        source.status = open_file_status(source.file);
        std::forward<Step>(step)(source);
    });
    return source.status;
}

}  // namespace

void OpenFile::close() {
    if (const int error_number = descriptor_.close()) throw io_error("Error closing file", error_number, path_);
}

struct stat with_source(const std::string& path, const SourceUse& use) {
    return with_status(open_source(path), path, [&](const SourceFile& source) {
        refuse_irregular_source(source.status, path);
        use(source);
    });
}

std::optional<struct stat> with_regular_source(const std::string& path, const SourceUse& use) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | open_flags);
    if (descriptor < 0) return std::nullopt;
    const struct stat status = with_status(descriptor, path, [&](const SourceFile& source) {
        if (S_ISREG(source.status.st_mode)) use(source);
    });
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

struct stat copy_entry(const std::string& source, const std::string& destination) {
    return with_source(source, [&](const SourceFile& file) {
        if (store_new(file, destination)) return;
        // One status query serves the directory test and the checks before the open.
        const std::optional<struct stat> status = status_if_present(destination);
        if (status && S_ISDIR(status->st_mode))
            store_new_or_over(file, join_path(destination, last_component(source)));
        else
            store(file, destination, status);
    });
}

struct stat copy_file(const std::string& source, const std::string& destination) {
    return with_source(source, [&](const SourceFile& file) { copy_file(file, destination); });
}

struct stat copy_file(const std::string& source, const std::string& destination,
                      const std::optional<struct stat>& destination_status) {
    return with_source(source, [&](const SourceFile& file) { copy_file(file, destination, destination_status); });
}

void copy_file(const SourceFile& source, const std::string& destination) { store_new_or_over(source, destination); }

void copy_file(const SourceFile& source, const std::string& destination,
               const std::optional<struct stat>& destination_status) {
    if (destination_status)
        store(source, destination, destination_status);
    else
        store_new_or_over(source, destination);
}

bool copy_to_new_file(const SourceFile& source, const std::string& destination) {
    return store_new(source, destination);
}

}  // namespace support
