#pragma once
// Test helpers: what the program's standard output receives, caught in a file.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "support/console.h"

// Every byte of a file, from its start.
inline std::string read_all(int descriptor) {
    std::string text;
    char buffer[65536];
    ssize_t got;
    for (off_t offset = 0; (got = ::pread(descriptor, buffer, sizeof buffer, offset)) > 0; offset += got)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

// While it lives, descriptor 1 is a file and the standard streams are set up
// anew on it (line-flushed, as for any file); then both are set up as before.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        ::dup2(::fileno(file_), STDOUT_FILENO);
        support::setup_standard_streams();
    }
    ~CapturedOutput() {
        try {
            support::standard_output().flush();
        } catch (...) {
        }
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        support::setup_standard_streams();
        std::fclose(file_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // What standard output received so far, its pending bytes included.
    std::string text() {
        support::standard_output().flush();
        return read_all(::fileno(file_));
    }

private:
    std::FILE* file_;
    int saved_;
};
