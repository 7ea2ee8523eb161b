#pragma once
// The bytes of a voice file and its blocks as the reader (voc_reader.h) finds them: each
// block's type, where it is, its length and how much of it the file holds. A ByteSource
// lets a file, a memory buffer or a fuzzer's input be read alike.
#include <cstddef>
#include <cstdint>

#include "fileio/failure.h"
#include "voc/voc_format.h"

namespace voxthin {

// Bytes read at chosen offsets below a known size.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The number of bytes there are, fixed while the source is walked.
    virtual std::uint64_t size() const = 0;
    // Reads `length` bytes at `offset`, all of them below size(); false when reading
    // fails, with the buffer's contents unspecified.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
    // Why the last read failed (a Read without the file's name): the host's errno where
    // there is one, else ShortRead.
    virtual Failure readFailure() const {
        return ownFailure(FailedStep::Read, {}, FailureReason::ShortRead);
    }
};

struct VocBlock {
    std::uint64_t offset = 0;  // of the type byte, from the start of the file
    std::uint8_t type = 0;
    std::uint32_t length = 0;   // the length field: bytes after the 4-byte header
    std::uint32_t present = 0;  // of those, the bytes the file holds (fewer at its end)
    // The type byte and the length field; the type byte alone of a repeat end written
    // without its length (VocOddity::RepeatEndWithoutLength).
    std::uint8_t headerSize = static_cast<std::uint8_t>(BlockHeaderSize);
    // Its length field was 0, and `length` is what runs to the end of the file
    // (VocOddity::LengthZero).
    bool lengthZero = false;

    std::uint64_t bodyOffset() const { return offset + headerSize; }
    bool runsPastEnd() const { return present < length; }
};

// Whether the format defines `type`: 0 (the terminator) to 9.
bool isVocBlockType(std::uint8_t type);

}  // namespace voxthin
