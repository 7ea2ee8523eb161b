#pragma once
// The open source read at chosen offsets, for walking its blocks, for reading the samples
// that joining takes from it and, in order (SourceBytesReader), for the samples of a
// single-block file. The handle stays its owner's (SourceFile); reads at offsets leave its
// position alone. What the walk read of the file's head and of its last place is kept and
// handed to the later reads that cover it, so that no byte of those is read twice.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/sample_stream.h"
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
    // once; longer ones go to the file directly, but for what the head or the window
    // holds of them.
    static constexpr std::size_t SmallReadBytes = 4096;
    static constexpr std::size_t WindowBytes = 64 * 1024;
    // A file of up to this many bytes is read whole at its first read (the head is all of
    // it), so that a small source takes one read, whoever reads it after.
    static constexpr std::size_t WholeFileBytes = 256 * 1024;

  private:
    // One window of the file's bytes: `length` of them from `start`, in `bytes`.
    struct Window {
        // Allocated at its first reading, of its capacity (or the whole file, when
        // smaller), and never cleared: a window is only read into.
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length = 0;
        std::uint64_t start = 0;
        bool holds(std::uint64_t offset, std::size_t count) const {
            return offset >= start && offset + count <= start + length;
        }
    };
    // Reads the window at `offset`: `capacity` bytes, or to the end of the file.
    bool fillWindow(Window& window, std::uint64_t offset, std::size_t capacity);
    // What the head holds once read: the whole of a small file, else WindowBytes.
    std::size_t headBytes() const {
        return size_ <= WholeFileBytes ? static_cast<std::size_t>(size_) : WindowBytes;
    }
    // A read of any length: the part at its start that the head holds and the part at its
    // end that the window holds are copied; only what lies between is read.
    bool readCovered(std::uint64_t offset, std::uint8_t* buffer, std::size_t length);
    bool readDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t length);

    SystemCalls& calls_;
    int fd_;
    std::uint64_t size_;
    int lastError_ = 0;
    // The file's first bytes, kept once read: every reader of a file begins there (the
    // walk of its blocks, then the samples after its prefix).
    Window head_;
    // The last window of small reads elsewhere (a block's header, the file's last byte).
    Window window_;
};

// The bytes of a SourceFileBytes in order from `offset`, as a SampleReader: the samples of a
// single-block file, read at offsets so that the head that the walk read is not read
// again. `bytes` must outlive the reader.
class SourceBytesReader final : public SampleReader {
  public:
    SourceBytesReader(ByteSource& bytes, std::uint64_t offset) : bytes_(bytes), offset_(offset) {}
    bool read(std::uint8_t* buffer, std::size_t length) override;

  private:
    ByteSource& bytes_;
    std::uint64_t offset_;
};

}  // namespace voxthin
