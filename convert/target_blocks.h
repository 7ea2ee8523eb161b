#pragma once
// The block layout of a target. Its samples follow the prefix in the first sound block
// while that block's 24-bit length holds them: for a sound data block (type 1) 16,777,213
// samples, a file of up to 16,777,246 bytes, which is the whole layout of every target up
// to that size. The rest go into sound-continuation blocks (type 2, with a 24-bit length
// that counts samples only) of up to 16,777,215 samples each; a continuation block is
// begun only when a sample is to go into it, so none is empty. The writer leaves every
// length for the finalisation, which works them all out from the length of the finished
// file alone. A target whose rate no time constant gives to the hertz begins with a
// new-format block (type 9) instead, which holds the rate itself; its length counts its
// 12 bytes of settings too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sample_stream.h"
#include "voc/voc_format.h"

namespace voxthin {

// How a target's sound blocks begin, each of them: its type and the settings before the
// samples.
struct TargetSoundBlock {
    std::uint8_t type = SoundDataBlockType;
    // A sound data block's time constant (patched at the end) and pack type, or a
    // new-format block's rate, bits, channels, codec and reserved bytes.
    std::vector<std::uint8_t> settings{0, UnpackedPackType};
    std::uint32_t frameBytes = 1;  // every block ends at a whole frame
    // The largest length field of a block, for a reader that reads no longer ones.
    std::uint32_t longestLength = LargestBlockLength;
    // What follows a full block, for a reader that reads no continuation blocks: another
    // sound block of the same settings, or, for one that reads one sound block, nothing
    // (a sample past it, which the filter's count may give beyond the one foreseen, is
    // dropped).
    enum class WhenFull { Continuation, SoundBlock, Nothing };
    WhenFull whenFull = WhenFull::Continuation;

    // A sound data block of 8-bit samples, whose time constant the finalisation writes.
    static TargetSoundBlock ofTimeConstant(TimeConstant tc);
    // A new-format block of unsigned 8-bit or signed 16-bit samples at `rate` frames per
    // second.
    static TargetSoundBlock ofRate(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels);

    bool hasTimeConstant() const { return type == SoundDataBlockType; }
    // The bytes of the file before the first sample.
    std::size_t prefixSize() const { return VocHeaderSize + BlockHeaderSize + settings.size(); }
    // The first bytes of a target of new-format blocks, its length field yet to be patched.
    std::vector<std::uint8_t> prefix() const;
    // The sample bytes that the first block takes, and each block after it (none where
    // nothing follows a full block).
    std::size_t firstBlockCapacity() const;
    std::size_t continuationCapacity() const;
    // The bytes of the header of a block after the first.
    std::size_t continuationHeaderSize() const;
};

// Appends a target's samples to `bytes`, beginning right after the prefix, and puts the
// header of a continuation block (type 2, or a sound block of the same settings as
// `block` says; length 0 until the finalisation patches it) before the first sample that
// the block in progress has no room for.
class SoundBlockWriter final : public SampleWriter {
  public:
    explicit SoundBlockWriter(SampleWriter& bytes, const TargetSoundBlock& block = {})
        : bytes_(bytes), block_(block), roomInBlock_(block.firstBlockCapacity()) {}
    bool write(const std::uint8_t* samples, std::size_t length) override;

  private:
    SampleWriter& bytes_;
    TargetSoundBlock block_;
    std::size_t roomInBlock_;  // sample bytes the block in progress takes
};

struct BlockLengthField {
    std::int64_t offset = 0;  // of the field's first (lowest) byte
    std::uint32_t value = 0;  // written as 24 bits, low byte first
};

// The length fields of a finished target of `targetLength` bytes, terminator included,
// whose blocks begin as `block` says: the first sound block's at offset 27, then each
// later block's in file order. Up to 16,777,246 bytes a target of a time constant
// has the one field, targetLength - 31. False when the writer cannot have left a target
// of that length: one that ends inside a continuation header or right after it.
bool targetBlockLengths(std::int64_t targetLength, const TargetSoundBlock& block,
                        std::vector<BlockLengthField>& fields);

}  // namespace voxthin
