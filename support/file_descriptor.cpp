/*
 * Move assignment and closing both go through release(), which empties the owner before the
 * descriptor is used elsewhere.
 */
#include "support/file_descriptor.h"

#include <cerrno>

#include <unistd.h>

namespace support {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor it should keep.
    if (this != &other) {
        close();
        descriptor_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

int FileDescriptor::close() noexcept {
    const int descriptor = release();
    if (descriptor < 0 || ::close(descriptor) == 0) return 0;
    return errno == EINTR || errno == EINPROGRESS ? 0 : errno;
}

}  // namespace support
