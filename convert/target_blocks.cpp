#include "convert/target_blocks.h"

#include <algorithm>
#include <array>

namespace voxthin {

namespace {

// Outside the first block's length: the 26-byte header, the block type, the 3-byte
// length field and the terminator.
constexpr std::int64_t BytesOutsideFirstBlockLength =
    static_cast<std::int64_t>(VocBlockLengthOffset) + 3 + 1;

constexpr std::uint16_t UnsignedEightBitCodec = 0x0000;
constexpr std::uint16_t SignedSixteenBitCodec = 0x0004;

std::size_t wholeFrames(std::size_t bytes, std::uint32_t frameBytes) {
    return bytes / frameBytes * frameBytes;
}

}  // namespace

TargetSoundBlock TargetSoundBlock::ofTimeConstant(TimeConstant tc) {
    TargetSoundBlock block;
    block.settings = {tc, UnpackedPackType};
    return block;
}

TargetSoundBlock TargetSoundBlock::ofRate(std::uint32_t rate, std::uint8_t bits,
                                          std::uint8_t channels) {
    TargetSoundBlock block;
    block.type = NewSoundDataBlockType;
    const std::uint16_t codec = bits == 16 ? SignedSixteenBitCodec : UnsignedEightBitCodec;
    block.settings = {static_cast<std::uint8_t>(rate & 0xFFu),
                      static_cast<std::uint8_t>((rate >> 8) & 0xFFu),
                      static_cast<std::uint8_t>((rate >> 16) & 0xFFu),
                      static_cast<std::uint8_t>((rate >> 24) & 0xFFu),
                      bits,
                      channels,
                      static_cast<std::uint8_t>(codec & 0xFFu),
                      static_cast<std::uint8_t>(codec >> 8),
                      0,
                      0,
                      0,
                      0};
    block.frameBytes = static_cast<std::uint32_t>(bits / 8u) * channels;
    return block;
}

std::vector<std::uint8_t> TargetSoundBlock::prefix() const {
    const std::array<std::uint8_t, VocHeaderSize> header = vocFileHeader();
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.push_back(type);
    bytes.resize(bytes.size() + 3);
    writeLength24(bytes.data() + VocBlockLengthOffset, static_cast<std::uint32_t>(settings.size()));
    bytes.insert(bytes.end(), settings.begin(), settings.end());
    return bytes;
}

std::size_t TargetSoundBlock::firstBlockCapacity() const {
    return wholeFrames(LargestBlockLength - settings.size(), frameBytes);
}

std::size_t TargetSoundBlock::continuationCapacity() const {
    return wholeFrames(MaxSamplesInContinuationBlock, frameBytes);
}

bool SoundBlockWriter::write(const std::uint8_t* samples, std::size_t length) {
    while (length > 0) {
        if (roomInBlock_ == 0) {
            const std::uint8_t header[BlockHeaderSize] = {SoundContinuationBlockType, 0, 0, 0};
            if (!bytes_.write(header, sizeof header)) {
                return false;
            }
            roomInBlock_ = continuationCapacity_;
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

bool targetBlockLengths(std::int64_t targetLength, const TargetSoundBlock& block,
                        std::vector<BlockLengthField>& fields) {
    fields.clear();
    const auto settings = static_cast<std::int64_t>(block.settings.size());
    const auto firstCapacity = static_cast<std::int64_t>(block.firstBlockCapacity());
    const std::int64_t firstLength = targetLength - BytesOutsideFirstBlockLength;
    if (firstLength <= settings + firstCapacity) {
        // Shorter than a prefix and a terminator only when writing them failed; the field
        // then gets the low 24 bits of whatever the subtraction gives.
        fields.push_back({static_cast<std::int64_t>(VocBlockLengthOffset),
                          static_cast<std::uint32_t>(firstLength)});
        return true;
    }
    fields.push_back({static_cast<std::int64_t>(VocBlockLengthOffset),
                      static_cast<std::uint32_t>(settings + firstCapacity)});
    const std::int64_t afterFirstBlock =
        static_cast<std::int64_t>(block.prefixSize()) + firstCapacity;
    // Continuation headers and their samples, up to the terminator.
    std::int64_t rest = targetLength - afterFirstBlock - 1;
    std::int64_t headerOffset = afterFirstBlock;
    const auto fullBlock = static_cast<std::int64_t>(block.continuationCapacity());
    while (rest > 0) {
        if (rest <= static_cast<std::int64_t>(BlockHeaderSize)) {
            fields.clear();
            return false;
        }
        rest -= static_cast<std::int64_t>(BlockHeaderSize);
        const std::int64_t samples = std::min(rest, fullBlock);
        fields.push_back({headerOffset + 1, static_cast<std::uint32_t>(samples)});
        headerOffset += static_cast<std::int64_t>(BlockHeaderSize) + samples;
        rest -= samples;
    }
    return true;
}

}  // namespace voxthin
