#include "convert/target_blocks.h"

namespace voxthin {

namespace {

// Outside the first block's length: the 26-byte header, the block type, the 3-byte
// length field and the terminator.
constexpr std::int64_t BytesOutsideFirstBlockLength = 31;
// The prefix and the terminator.
constexpr std::int64_t BytesOutsideSamples = static_cast<std::int64_t>(VocPrefixSize) + 1;

}  // namespace

bool SoundBlockWriter::write(const std::uint8_t* samples, std::size_t length) {
    while (length > 0) {
        if (roomInBlock_ == 0) {
            const std::uint8_t header[BlockHeaderSize] = {SoundContinuationBlockType, 0, 0, 0};
            if (!bytes_.write(header, sizeof header)) {
                return false;
            }
            roomInBlock_ = MaxSamplesInContinuationBlock;
        }
        const std::size_t count = length < roomInBlock_ ? length : roomInBlock_;
        if (!bytes_.write(samples, count)) {
            return false;
        }
        samples += count;
        length -= count;
        roomInBlock_ -= count;
    }
    return true;
}

bool targetBlockLengths(std::int64_t targetLength, std::vector<BlockLengthField>& fields) {
    fields.clear();
    const std::int64_t firstLength = targetLength - BytesOutsideFirstBlockLength;
    if (firstLength <= static_cast<std::int64_t>(LargestBlockLength)) {
        // Shorter than a prefix and a terminator only when writing them failed; the field
        // then gets the low 24 bits of whatever the subtraction gives.
        fields.push_back({static_cast<std::int64_t>(VocBlockLengthOffset),
                          static_cast<std::uint32_t>(firstLength)});
        return true;
    }
    fields.push_back({static_cast<std::int64_t>(VocBlockLengthOffset), LargestBlockLength});
    const std::int64_t afterFirstBlock =
        static_cast<std::int64_t>(VocPrefixSize) + static_cast<std::int64_t>(MaxSamplesInOneBlock);
    // Continuation headers and their samples, up to the terminator.
    std::int64_t rest =
        targetLength - BytesOutsideSamples - static_cast<std::int64_t>(MaxSamplesInOneBlock);
    std::int64_t headerOffset = afterFirstBlock;
    while (rest > 0) {
        if (rest <= static_cast<std::int64_t>(BlockHeaderSize)) {
            fields.clear();
            return false;
        }
        rest -= static_cast<std::int64_t>(BlockHeaderSize);
        const std::int64_t fullBlock = static_cast<std::int64_t>(MaxSamplesInContinuationBlock);
        const std::int64_t samples = rest < fullBlock ? rest : fullBlock;
        fields.push_back({headerOffset + 1, static_cast<std::uint32_t>(samples)});
        headerOffset += static_cast<std::int64_t>(BlockHeaderSize) + samples;
        rest -= samples;
    }
    return true;
}

}  // namespace voxthin
