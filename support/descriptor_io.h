#pragma once
// Bytes handed to a descriptor whole: a short write is followed by the rest,
// a full non-blocking descriptor is waited for, and EINTR is repeated.
#include <cstddef>
#include <string_view>

namespace support {

// Writes every byte. `done` counts what the system took, also when a write
// fails. Returns 0, or the error number of the call that failed.
int write_fully(int descriptor, std::string_view bytes, std::size_t& done);

// Waits until the descriptor is ready for `events` (POLLIN, POLLOUT).
// Returns 0, or the error number of the wait.
int wait_until_ready(int descriptor, short events);

}  // namespace support
