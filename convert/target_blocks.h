#pragma once
// The block layout of a target. Its samples follow the prefix in the first sound block
// while that block's 24-bit length holds them: 16,777,213 samples, a file of up to
// 16,777,246 bytes, which is the whole layout of every target up to that size. The rest
// go into sound-continuation blocks (type 2, with a 24-bit length that counts samples
// only) of up to 16,777,215 samples each; a continuation block is begun only when a
// sample is to go into it, so none is empty. The writer leaves every length for the
// finalisation, which works them all out from the length of the finished file alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sample_stream.h"
#include "voc/voc_format.h"

namespace voxthin {

// Appends a target's samples to `bytes`, beginning right after the prefix, and puts the
// header of a continuation block (type 2, length 0 until the finalisation patches it)
// before the first sample that the block in progress has no room for.
class SoundBlockWriter final : public SampleWriter {
  public:
    explicit SoundBlockWriter(SampleWriter& bytes) : bytes_(bytes) {}
    bool write(const std::uint8_t* samples, std::size_t length) override;

  private:
    SampleWriter& bytes_;
    std::size_t roomInBlock_ = MaxSamplesInOneBlock;  // samples the block in progress takes
};

struct BlockLengthField {
    std::int64_t offset = 0;  // of the field's first (lowest) byte
    std::uint32_t value = 0;  // written as 24 bits, low byte first
};

// The length fields of a finished target of `targetLength` bytes, terminator included:
// the first sound block's at offset 27, then each continuation block's in file order.
// Up to 16,777,246 bytes that is the one field, targetLength - 31. False when the
// writer cannot have left a target of that length: one that ends inside a continuation
// header or right after it.
bool targetBlockLengths(std::int64_t targetLength, std::vector<BlockLengthField>& fields);

}  // namespace voxthin
