// A preload library that changes the file system at one exact call of the
// program under test, so that a race happens every time:
//
//   CALVANE_HOOK_CALL  open        any open of the path
//                      open-write  an open of the path for writing
//                      unlink      unlink or unlinkat of the path
//                      rmdir       rmdir, or unlinkat with AT_REMOVEDIR, of the path
//                      chmod       chmod or fchmodat of the path
//   CALVANE_HOOK_PATH  the path argument exactly as the program passes it
//   CALVANE_HOOK_RUN   a command for /bin/sh -c, run once, at the first
//                      matching call, before the call itself goes ahead
//   CALVANE_HOOK_COUNT optional: run it at this matching call instead
//                      (2 for the second, ...)
//
// The command runs without LD_PRELOAD and the hook's variables. If it cannot
// run or fails, the program is ended with status 111, so that a test never
// passes on a race that did not happen. Links to nothing but the C library.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool fired = false;
long matched = 0;

// The matching call at which the command runs: 1 unless CALVANE_HOOK_COUNT
// says otherwise; a count that is no positive number ends the program.
long wanted_count() {
    const char* count = std::getenv("CALVANE_HOOK_COUNT");
    if (count == nullptr) return 1;
    char* end = nullptr;
    const long value = std::strtol(count, &end, 10);
    if (end == count || *end != '\0' || value < 1) _exit(111);
    return value;
}

bool matches(const char* call, const char* path) {
    if (fired || path == nullptr) return false;
    const char* wanted_call = std::getenv("CALVANE_HOOK_CALL");
    const char* wanted_path = std::getenv("CALVANE_HOOK_PATH");
    if (wanted_call == nullptr || wanted_path == nullptr || std::strcmp(wanted_call, call) != 0 ||
        std::strcmp(wanted_path, path) != 0)
        return false;
    return ++matched == wanted_count();
}

void run_command() {
    fired = true;
    const int saved_errno = errno;
    const char* command = std::getenv("CALVANE_HOOK_RUN");
    if (command == nullptr) _exit(111);
    const pid_t child = fork();
    if (child < 0) _exit(111);
    if (child == 0) {
        unsetenv("LD_PRELOAD");
        unsetenv("CALVANE_HOOK_CALL");
        unsetenv("CALVANE_HOOK_PATH");
        unsetenv("CALVANE_HOOK_RUN");
        unsetenv("CALVANE_HOOK_COUNT");
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) _exit(111);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(111);
    errno = saved_errno;
}

bool for_writing(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

void before_open(const char* path, int flags) {
    if (matches("open", path) || (for_writing(flags) && matches("open-write", path))) run_command();
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    before_open(path, flags);
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    before_open(path, flags);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(directory, path, flags, mode);
}

// On this platform the 64-bit forms are the same calls under other names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));

int __open_2(const char* path, int flags) {
    before_open(path, flags);
    static auto real = next<int (*)(const char*, int)>("__open_2");
    return real(path, flags);
}

int unlink(const char* path) {
    if (matches("unlink", path)) run_command();
    static auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

int rmdir(const char* path) {
    if (matches("rmdir", path)) run_command();
    static auto real = next<int (*)(const char*)>("rmdir");
    return real(path);
}

int unlinkat(int directory, const char* path, int flags) {
    if (matches((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", path)) run_command();
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(directory, path, flags);
}

int chmod(const char* path, mode_t mode) {
    if (matches("chmod", path)) run_command();
    static auto real = next<int (*)(const char*, mode_t)>("chmod");
    return real(path, mode);
}

int fchmodat(int directory, const char* path, mode_t mode, int flags) {
    if (matches("chmod", path)) run_command();
    static auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return real(directory, path, mode, flags);
}

}  // extern "C"
