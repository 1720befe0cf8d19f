/*
 * Repeats write(2) until every byte is taken, sleeping in poll(2) rather than spinning while the
 * descriptor is full.
 */
#include "support/descriptor_io.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace support {

int write_fully(int descriptor, std::string_view bytes, std::size_t& done) {
    // `done` is not reset here, so it is also the starting offset: a caller passes 0 to send
    // everything.
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        const int error_number = errno;
        if (error_number == EINTR) continue;
        if (error_number != EAGAIN) return error_number;
        if (const int wait_error = wait_until_ready(descriptor, POLLOUT)) return wait_error;
    }
    return 0;
}

int wait_until_ready(int descriptor, short events) {
    pollfd request{descriptor, events, 0};
    while (::poll(&request, 1, -1) < 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace support
