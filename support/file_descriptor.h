#pragma once
// The one owner of an open file descriptor: it closes the descriptor once,
// by close() (which reports how the close went) or else at destruction.
namespace support {

class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // A safety net: a descriptor whose close matters is closed with close().
    ~FileDescriptor() { close(); }

    int get() const noexcept { return descriptor_; }
    bool is_open() const noexcept { return descriptor_ >= 0; }

    // Hands the descriptor over; this owner then holds none.
    int release() noexcept;

    // Closes the descriptor, marked closed before the call so that it is
    // never closed twice. Returns 0, or the error number of the close
    // (EINTR and EINPROGRESS count as closed: the descriptor is gone).
    int close() noexcept;

private:
    int descriptor_ = -1;
};

}  // namespace support
