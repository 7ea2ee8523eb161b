#pragma once
// A source file read at chosen offsets, for walking its blocks and for reading the
// samples that joining takes from it.
#include <cstdint>
#include <string>

#include "convert/voc_blocks.h"

namespace voxthin {

class SourceFileBytes final : public ByteSource {
  public:
    SourceFileBytes() = default;
    ~SourceFileBytes() override;
    SourceFileBytes(const SourceFileBytes&) = delete;
    SourceFileBytes& operator=(const SourceFileBytes&) = delete;

    // Opens `path` for reading and takes its size. Returns 0 or errno.
    int open(const std::string& path);
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override;
    // errno of the last failed read; 0 when the file had become shorter than its size.
    int lastError() const { return lastError_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    int lastError_ = 0;
};

}  // namespace voxthin
