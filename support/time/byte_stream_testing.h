#pragma once
// For tests only: a byte stream over bytes in memory, which behaves like a
// file of those bytes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "support/time/byte_stream.h"

namespace support {

class MemoryStream final : public ByteStream {
public:
    // The bytes must outlive the stream; `name` stands for them in error
    // messages.
    MemoryStream(std::string_view bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}

    std::size_t read(char* buffer, std::size_t count) override {
        if (position_ >= bytes_.size()) return 0;
        const std::size_t available = bytes_.size() - static_cast<std::size_t>(position_);
        const std::size_t taken = count < available ? count : available;
        std::memcpy(buffer, bytes_.data() + position_, taken);
        position_ += taken;
        return taken;
    }

    // Like a file, memory may be positioned past its end; reading there gives nothing.
    void seek(std::uint64_t offset) override { position_ = offset; }

    void seek_before_end(std::uint64_t distance) override {
        if (distance > bytes_.size()) throw io_error("Unable to seek", EINVAL, name_);
        position_ = bytes_.size() - distance;
    }

private:
    std::string_view bytes_;
    std::string name_;
    std::uint64_t position_ = 0;
};

}  // namespace support
