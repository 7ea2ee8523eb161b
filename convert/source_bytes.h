#pragma once
// The open source read at chosen offsets, for walking its blocks and for reading the
// samples that joining takes from it. The handle stays its owner's (SourceFile); reads
// at offsets leave its position alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio/failure.h"
#include "fileio/system_calls.h"
#include "voc/voc_blocks.h"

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

    // Reads of up to this many bytes (block headers and settings, which the reader
    // asks for a few bytes at a time) are served from a window of WindowBytes read at
    // once; longer ones go to the file directly.
    static constexpr std::size_t SmallReadBytes = 4096;
    static constexpr std::size_t WindowBytes = 64 * 1024;

  private:
    bool readDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t length);

    SystemCalls& calls_;
    int fd_;
    std::uint64_t size_;
    int lastError_ = 0;
    // Allocated at the first small read, of WindowBytes (or the whole file, when smaller),
    // and never cleared: a window is only read into.
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t windowLength_ = 0;  // the file's bytes from windowStart_
    std::uint64_t windowStart_ = 0;
};

}  // namespace voxthin
