#pragma once
// Real directories for the unit tests of the file operations.
#include <functional>
#include <optional>
#include <string>

#include "support/errors.h"
#include "tests/fixtures/files.h"

namespace scratch {

using Directory = fixtures::TempDir;
using fixtures::as_nobody;
using fixtures::bits_of;
using fixtures::exists;
using fixtures::make_directory;
using fixtures::make_link;
using fixtures::open_descriptors;
using fixtures::pattern_bytes;
using fixtures::read_file;
using fixtures::SmallDisk;
using fixtures::status_of;
using fixtures::Umask;
using fixtures::write_file;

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
