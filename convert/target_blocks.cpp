/*
 * Lays out the sound blocks of a target: the prefix, how many sample bytes each block takes, and
 * the length fields. SoundBlockWriter splits the samples by those capacities while writing and
 * leaves the lengths open; targetBlockLengths() later repeats the same division from the file's
 * length alone. Both must therefore use the same TargetSoundBlock, or the lengths will not match
 * the headers in the file.
 */
#include "convert/target_blocks.h"

#include <algorithm>
#include <array>

namespace voxthin {

namespace {

// Outside the first block's length: the 26-byte header, the block type, the 3-byte
// length field and the terminator.
constexpr std::int64_t BytesOutsideFirstBlockLength =
    static_cast<std::int64_t>(VocBlockLengthOffset) + 3 + 1;

// Rounds down to a multiple of the frame, which must not be 0. With frames of 4 bytes, 16,777,203
// bytes become 16,777,200.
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
    // The rate goes in low byte first: 44,100 is 0xAC44 and gives 0x44, 0xAC, 0, 0. The codec
    // follows the same order.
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
    // Sixteen bits in two channels make 4 bytes, so no block ends between the channels of a frame.
    block.frameBytes = static_cast<std::uint32_t>(bits / 8u) * channels;
    return block;
}

std::vector<std::uint8_t> TargetSoundBlock::prefix() const {
    const std::array<std::uint8_t, VocHeaderSize> header = vocFileHeader();
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.push_back(type);
    bytes.resize(bytes.size() + 3);
    // Until it is patched the field counts the settings alone, as in a block without samples. The
    // three bytes added just before must exist by now, as this writes into them.
    writeLength24(bytes.data() + VocBlockLengthOffset, static_cast<std::uint32_t>(settings.size()));
    bytes.insert(bytes.end(), settings.begin(), settings.end());
    return bytes;
}

std::size_t TargetSoundBlock::firstBlockCapacity() const {
    // The settings count towards the length field, so they take room from the samples: 16,777,215
    // less 2 leaves 16,777,213. longestLength must not be smaller than the settings, or the
    // subtraction wraps.
    return wholeFrames(longestLength - settings.size(), frameBytes);
}

std::size_t TargetSoundBlock::continuationCapacity() const {
    switch (whenFull) {
        case WhenFull::Continuation:
            return wholeFrames(longestLength, frameBytes);
        case WhenFull::SoundBlock:
            return firstBlockCapacity();
        case WhenFull::Nothing:
            break;
    }
    // Zero tells targetBlockLengths() that no block may follow the first.
    return 0;
}

std::size_t TargetSoundBlock::continuationHeaderSize() const {
    return BlockHeaderSize + (whenFull == WhenFull::SoundBlock ? settings.size() : 0);
}

bool SoundBlockWriter::write(const std::uint8_t* samples, std::size_t length) {
    while (length > 0) {
        // The header is written when a sample is waiting for it, not when the last block fills up,
        // so a target that ends exactly at a full block gets no empty one. The room left carries
        // over between calls, so the samples may arrive in pieces of any size.
        if (roomInBlock_ == 0) {
            if (block_.whenFull == TargetSoundBlock::WhenFull::Nothing) {
                // The samples are dropped and reported as written, so the conversion goes on to
                // its end.
                return true;
            }
            std::vector<std::uint8_t> header = {SoundContinuationBlockType, 0, 0, 0};
            if (block_.whenFull == TargetSoundBlock::WhenFull::SoundBlock) {
                header[0] = block_.type;
                header.insert(header.end(), block_.settings.begin(), block_.settings.end());
            }
            if (!bytes_.write(header.data(), header.size())) {
                return false;
            }
            // Set after the header has been written, so a failed header does not open a block.
            roomInBlock_ = block_.continuationCapacity();
        }
        // Takes what fits; the loop then begins another block for the rest.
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
    // Everything fits the first block, whose length is the file's less 31 bytes: a target of 8,033
    // bytes has a length of 8,002, for 2 of settings and 8,000 samples.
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
    // The later blocks' headers and their samples, up to the terminator.
    std::int64_t rest = targetLength - afterFirstBlock - 1;
    std::int64_t headerOffset = afterFirstBlock;
    const auto fullBlock = static_cast<std::int64_t>(block.continuationCapacity());
    const auto header = static_cast<std::int64_t>(block.continuationHeaderSize());
    // A later sound block's length counts its settings too.
    const std::int64_t counted = header - static_cast<std::int64_t>(BlockHeaderSize);
    while (rest > 0) {
        // A header must be followed by at least one sample byte. For a time constant and
        // continuation blocks the first block ends at 16,777,245: a file of 16,777,250 bytes
        // leaves 4, a bare header, and is refused, while 16,777,251 leaves 5 and gives a second
        // field at 16,777,246 with the value 1.
        if (rest <= header || fullBlock == 0) {
            fields.clear();
            return false;
        }
        rest -= header;
        const std::int64_t samples = std::min(rest, fullBlock);
        fields.push_back({headerOffset + 1, static_cast<std::uint32_t>(counted + samples)});
        // The next header starts right after this block's samples.
        headerOffset += header + samples;
        rest -= samples;
    }
    return true;
}

}  // namespace voxthin
