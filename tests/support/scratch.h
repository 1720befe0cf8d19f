#pragma once
// Real directories for the unit tests of the file operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <string>

#include "support/errors.h"

#include <ftw.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scratch {

inline int remove_one(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

// A fresh directory below `base`, removed with everything in it (links as links).
class Directory {
public:
    explicit Directory(const std::string& base = "/tmp") {
        std::string pattern = base + "/calvane-unit-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp in " + base);
        path_ = pattern;
    }
    ~Directory() { ::nftw(path_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& content, mode_t bits = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    if (::chmod(path.c_str(), bits) != 0) throw std::runtime_error("chmod " + path);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Bytes that differ from one position to the next, so that a shifted or
// repeated chunk shows.
inline std::string pattern_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

inline void make_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + path);
}

inline void make_link(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
}

inline bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline struct stat status_of(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat " + path);
    return status;
}

inline mode_t bits_of(const std::string& path) { return status_of(path).st_mode & 07777; }

// Sets the process umask for one scope.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// A small tmpfs mounted on a directory for one scope (root only).
class SmallDisk {
public:
    SmallDisk(const std::string& directory, const std::string& size) : directory_(directory) {
        const std::string options = "size=" + size;
        if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("mount tmpfs on " + directory);
    }
    ~SmallDisk() { ::umount2(directory_.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    std::string directory_;
};

// Runs `action` in a child process as uid and gid 65534 without groups;
// returns what the child wrote to its pipe (an error message, or "" when
// the action completed).
inline std::string as_nobody(const std::function<std::string()>& action) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(126);
        const std::string report = action();
        if (::write(ends[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) ::_exit(125);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child as nobody failed");
    return report;
}

// What an action raised: the message of its IOError and, for a FileError,
// the kind; an empty message when it raised nothing.
struct Raised {
    std::string message;
    std::optional<support::FileErrorKind> kind;
};

inline Raised raised_by(const std::function<void()>& action) {
    try {
        action();
    } catch (const support::FileError& error) {
        return {error.message(), error.kind()};
    } catch (const support::IOError& error) {
        return {error.message(), std::nullopt};
    }
    return {};
}

}  // namespace scratch
