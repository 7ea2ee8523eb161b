#pragma once
// The engine's reader and writer over memory: test doubles for the file layer's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "convert/sample_stream.h"

namespace voxthin {

// Gives `bytes` in order; a read past their end gives what is left and fails.
class MemorySampleReader final : public SampleReader {
  public:
    explicit MemorySampleReader(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    bool read(std::uint8_t* buffer, std::size_t length) override {
        const std::size_t available = bytes_.size() - position_;
        const std::size_t count = length < available ? length : available;
        if (count > 0) {
            std::memcpy(buffer, bytes_.data() + position_, count);
        }
        position_ += count;
        return count == length;
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Keeps whatever it is given.
class MemorySampleWriter final : public SampleWriter {
  public:
    bool write(const std::uint8_t* bytes, std::size_t length) override {
        bytes_.insert(bytes_.end(), bytes, bytes + length);
        return true;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace voxthin
