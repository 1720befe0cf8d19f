/*
 * Turns the outcome of the top-level routine into an exit status. An exit request travels up to
 * finish_run as a thrown RunExit; anything else that arrives there is walked cause by cause and
 * printed. Both standard streams are flushed last on a return or a RunExit, but after an error
 * only when the report could be written.
 */
#include "support/run_end.h"

#include <csignal>
#include <new>
#include <string>

#include <unistd.h>

#include "support/console.h"
#include "support/descriptor_io.h"
#include "support/errors.h"

namespace support {

namespace {

// Owns its texts, so they outlive the handler that read them from the exception.
struct ReportedError {
    std::string message;
    std::string kind;
    std::exception_ptr cause;
};

// Rethrows to recover the type, so `error` must not be null. std::bad_alloc has to stand before
// std::exception, its base, or its kind would be lost. Only Error passes on a cause; for the
// others the chain ends here.
ReportedError describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {e.message(), std::string(e.kind_name()), e.cause()};
    } catch (const std::bad_alloc& e) {
        return {e.what(), "NoMemory", nullptr};
    } catch (const std::exception& e) {
        return {e.what(), "Exception", nullptr};
    } catch (...) {
        return {"", "UnknownError", nullptr};
    }
}

void flush_ignoring_errors(Stream& stream) {
    try {
        stream.flush();
    } catch (const Error&) {
        // A final flush that fails changes nothing of the outcome.
    }
}

void flush_both_streams(Stream& out, Stream& err) {
    flush_ignoring_errors(out);
    flush_ignoring_errors(err);
}

void write_report(const std::exception_ptr& error, Stream& err) {
    err.write("Unhandled exception: ");
    // An error A caused by B gives "Unhandled exception: A (KIND)", then "Caused by: B (KIND)"; a
    // null cause ends the loop.
    for (std::exception_ptr current = error; current;) {
        const ReportedError reported = describe(current);
        err.write(reported.message);
        err.write(" (" + reported.kind + ")\n");
        current = reported.cause;
        if (current) err.write("Caused by: ");
    }
    // A flush that throws counts as a failed report and sends report_error to the fallback.
    err.flush();
}

// Last resort: the failure to write the report, straight to descriptor 2.
void write_fallback_report(const std::exception_ptr& failure) {
    const ReportedError reported = describe(failure);
    const std::string text = "Unhandled exception: " + (reported.message.empty() ? "(no message)" : reported.message) +
                             " (" + reported.kind + ")\n  (no backtrace)\n";
    std::size_t done = 0;
    write_fully(STDERR_FILENO, text, done);  // a failure here has nowhere left to be said
}

// Whether the report could be written.
bool report_error(const std::exception_ptr& error, Stream& err) {
    try {
        write_report(error, err);
        return true;
    } catch (...) {
        write_fallback_report(std::current_exception());
        return false;
    }
}

}  // namespace

void exit_run(int status) { throw RunExit{status}; }

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

int end_after_error(const std::exception_ptr& error, Stream& out, Stream& err) {
    if (report_error(error, err)) flush_both_streams(out, err);
    return 1;
}

int finish_run(const std::function<int()>& routine) {
    int status = 0;
    try {
        status = routine();
    } catch (const RunExit& request) {
        // Caught ahead of the catch-all, which would report an exit as an "UnknownError" and
        // return 1.
        status = request.status;
    } catch (...) {
        return end_after_error(std::current_exception(), standard_output(), standard_error());
    }
    flush_both_streams(standard_output(), standard_error());
    return status;
}

}  // namespace support
