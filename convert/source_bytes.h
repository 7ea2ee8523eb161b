#pragma once
// The open source read at chosen offsets, for walking its blocks and for reading the
// samples that joining takes from it. The handle stays its owner's (SourceFile); reads
// at offsets leave its position alone.
#include <cstdint>
#include <string>

#include "convert/voc_blocks.h"
#include "fileio/failure.h"
#include "fileio/system_calls.h"

namespace voxthin {

class SourceFileBytes final : public ByteSource {
  public:
    // `fd` is an open source of `size` bytes; it must stay open while this is used. Every
    // read goes through `calls`.
    SourceFileBytes(SystemCalls& calls, int fd, std::uint64_t size)
        : calls_(calls), fd_(fd), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override;
    // The last failed read: the host's errno, or ShortRead when the file had become
    // shorter than its size.
    Failure readFailure() const override;

  private:
    SystemCalls& calls_;
    int fd_;
    std::uint64_t size_;
    int lastError_ = 0;
};

}  // namespace voxthin
