#pragma once
// The ways a run ends: a normal return, an exit with a status, or an error
// that nothing handled, which is reported on standard error.
#include <exception>
#include <functional>

namespace support {

class Stream;

// Thrown by exit_run; only finish_run catches it.
struct RunExit {
    int status;
};

// Ends the run with a status: both streams are flushed, errors ignored.
[[noreturn]] void exit_run(int status = 0);

// Ignores SIGPIPE, so that a write to a closed pipe is an ordinary error.
void ignore_broken_pipes();

// The end of a run that an error left, on the given streams: the report on
// `err` ("Unhandled exception: MESSAGE (KIND)" and a "Caused by: " line per
// cause), then `out` and `err` flushed with their errors ignored. When the
// report cannot be written, that failure goes straight to descriptor 2 and
// nothing is flushed, so pending output is lost. Returns 1.
int end_after_error(const std::exception_ptr& error, Stream& out, Stream& err);

// Runs the top-level routine and turns its outcome into the exit status:
// its own status, a RunExit's status, or 1 after reporting an error.
int finish_run(const std::function<int()>& routine);

}  // namespace support
