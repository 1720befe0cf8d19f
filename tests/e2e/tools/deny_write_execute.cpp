// Runs a command where memory may never be writable and executable at once,
// as hardening rules have it (a systemd unit's MemoryDenyWriteExecute, a
// seccomp profile): mmap, mprotect and pkey_mprotect asking for PROT_WRITE
// together with PROT_EXEC fail with EPERM; everything else is allowed.
//
// Usage: deny_write_execute COMMAND [ARGUMENT...]
// Links to nothing but the C library.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned write_and_execute = PROT_WRITE | PROT_EXEC;
// System call numbers at or above this bit belong to the x32 ABI.
constexpr unsigned x32_syscall_bit = 0x40000000;

int install_filter() {
    constexpr unsigned arch_offset = offsetof(seccomp_data, arch);
    constexpr unsigned number_offset = offsetof(seccomp_data, nr);
    constexpr unsigned protection_offset = offsetof(seccomp_data, args) + 2 * sizeof(__u64);  // low half, little-endian
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch_offset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, number_offset),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, x32_syscall_bit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mprotect, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pkey_mprotect, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, protection_offset),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, write_and_execute),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, write_and_execute, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return errno;
    return 0;
}

// The filter must be in force, or a test run under it would prove nothing.
bool write_and_execute_refused() {
    void* mapping = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
        ::munmap(mapping, 4096);
        return false;
    }
    return errno == EPERM;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: deny_write_execute COMMAND [ARGUMENT...]\n");
        return 2;
    }
    if (const int error_number = install_filter()) {
        std::fprintf(stderr, "deny_write_execute: cannot install the filter: %s\n", std::strerror(error_number));
        return 126;
    }
    if (!write_and_execute_refused()) {
        std::fprintf(stderr, "deny_write_execute: writable and executable memory is still granted\n");
        return 126;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "deny_write_execute: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
