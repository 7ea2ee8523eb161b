#pragma once
// A voice file, or any source, held in memory, for the tests, the fuzz targets and the
// tools that read what they made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "voc/voc_blocks.h"

namespace voxthin {

// Over bytes that the caller keeps alive and unchanged while the source is used.
class MemoryByteSource final : public ByteSource {
  public:
    MemoryByteSource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    explicit MemoryByteSource(const std::vector<std::uint8_t>& bytes)
        : MemoryByteSource(bytes.data(), bytes.size()) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        if (offset > size_ || length > size_ - offset) {
            return false;
        }
        if (length > 0) {
            std::memcpy(buffer, bytes_ + offset, length);
        }
        return true;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

}  // namespace voxthin
