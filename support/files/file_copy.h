#pragma once
// The copy of one file, and of one entry into its destination.
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "support/file_descriptor.h"

namespace support {

// An open file of a copy, with the path it was opened with, which its read,
// write and close errors name. The path outlives it: it is the caller's.
class OpenFile {
public:
    OpenFile(int descriptor, const std::string& path) : descriptor_(descriptor), path_(path) {}

    int descriptor() const { return descriptor_.get(); }
    const std::string& path() const { return path_; }

    // Raises the input/output error "Error closing file" when the close fails.
    void close();

private:
    FileDescriptor descriptor_;
    const std::string& path_;
};

// The source of a copy: a regular file open for reading, and its status as
// the open found it (fstat), which tells which file the copy reads.
struct SourceFile {
    OpenFile file;
    struct stat status;
};

using SourceUse = std::function<void(const SourceFile&)>;

// Opens the source of a copy, links followed, and hands it to `use`; it is
// closed on every way out. Refuses a source that is no regular file before
// `use` runs. Returns the source's status.
struct stat with_source(const std::string& path, const SourceUse& use);
// The same for a path that names a regular file itself: none, with nothing
// done, when the open fails or reaches anything else, a symbolic link at the
// end of the path included (it is not followed), for a copy that takes
// another way there and meets any failure again.
std::optional<struct stat> with_regular_source(const std::string& path, const SourceUse& use);

// Each copy by path returns the status of the source as the copy read it
// (the fstat of the open file), so that a caller knows which file it copied.

// Copies one entry; a destination that is a directory receives it inside.
struct stat copy_entry(const std::string& source, const std::string& destination);

// Copies the bytes and the permission bits of one regular file into a
// regular file: a new one, made by the open itself, when nothing stands at
// the destination, or else the one there, emptied first. Refuses a source
// that is no regular file before the destination is touched, and a
// destination that is the source itself or is there as anything but a
// regular file with nothing of it written or emptied, also when it came to
// stand there after its status was taken.
struct stat copy_file(const std::string& source, const std::string& destination);
// The same copy, given what a status query of the destination already
// found (none: nothing there), so that the destination is not asked again.
struct stat copy_file(const std::string& source, const std::string& destination,
                      const std::optional<struct stat>& destination_status);

// The same copies from a source that is open already.
void copy_file(const SourceFile& source, const std::string& destination);
void copy_file(const SourceFile& source, const std::string& destination,
               const std::optional<struct stat>& destination_status);
// The copy into a new file alone, made by the open itself: false, with
// nothing done, when that open fails, as it does where anything stands at
// the destination, a link included (never followed).
bool copy_to_new_file(const SourceFile& source, const std::string& destination);

}  // namespace support
