/*
 * Steps through a voice file's blocks by their headers and sums up the sound found. Each next()
 * reads one header and moves past the body without reading it, cut to what the data holds, so a
 * length that is too large cannot lead the walk beyond the end. surveySoundBlocks() runs such a
 * walk to whatever ends it.
 */
#include "convert/voc_blocks.h"

#include <cstring>
#include <string>

namespace voxthin {

bool MemoryByteSource::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    // Compared by subtraction, as offset + length could wrap. A read of no bytes at the very end
    // succeeds.
    if (offset > size_ || length > size_ - offset) {
        return false;
    }
    // memcpy must not get a null pointer even for no bytes, and an empty vector may give one.
    if (length > 0) {
        std::memcpy(buffer, bytes_ + offset, length);
    }
    return true;
}

BlockStep VocBlockWalker::next(VocBlock& block) {
    block = VocBlock{};
    block.offset = offset_;
    if (ended_) {
        return endStep_;
    }
    auto end = [&](BlockStep step) {
        ended_ = true;
        endStep_ = step;
        return step;
    };
    const std::uint64_t size = bytes_.size();
    if (offset_ >= size) {
        return end(BlockStep::EndOfData);
    }
    std::uint8_t header[BlockHeaderSize];
    // The type is read alone because a terminator is a single byte and may be the last one.
    if (!bytes_.readAt(offset_, header, 1)) {
        return end(BlockStep::ReadFailed);
    }
    block.type = header[0];
    if (block.type == TerminatorBlockType) {
        return end(BlockStep::Terminator);
    }
    if (size - offset_ < BlockHeaderSize) {
        return end(BlockStep::HeaderCutOff);
    }
    if (!bytes_.readAt(offset_ + 1, header + 1, BlockHeaderSize - 1)) {
        return end(BlockStep::ReadFailed);
    }
    block.length = readLength24(header + 1);
    const std::uint64_t bodyOffset = block.bodyOffset();
    const std::uint64_t available = size - bodyOffset;
    // With 100 bytes in all, a body at 90 and a length of 50, present is 10 and the next call
    // gives EndOfData.
    block.present = available < block.length ? static_cast<std::uint32_t>(available) : block.length;
    offset_ = bodyOffset + block.present;
    return BlockStep::Block;
}

std::string describeVocBlock(const VocBlock& block) {
    std::string text = "block type " + std::to_string(block.type);
    if (const char* name = blockTypeName(block.type); name != nullptr) {
        text += " (";
        text += name;
        text += ")";
    }
    return text + " at offset " + std::to_string(block.offset);
}

const char* blockTypeName(std::uint8_t type) {
    switch (type) {
        case TerminatorBlockType:
            return "terminator";
        case SoundDataBlockType:
            return "sound data";
        case SoundContinuationBlockType:
            return "sound continuation";
        case SilenceBlockType:
            return "silence";
        case MarkerBlockType:
            return "marker";
        case TextBlockType:
            return "text";
        case RepeatStartBlockType:
            return "repeat start";
        case RepeatEndBlockType:
            return "repeat end";
        case ExtendedBlockType:
            return "extended";
        case NewSoundDataBlockType:
            return "new sound data";
        default:
            return nullptr;
    }
}

SoundBlockSurvey surveySoundBlocks(ByteSource& file) {
    VocBlockWalker walker(file);
    VocBlock block;
    SoundBlockSurvey survey;
    std::uint64_t blocks = 0;
    while (walker.next(block) == BlockStep::Block) {
        ++blocks;
        // A length no larger than the settings holds no samples, and the subtraction below could
        // wrap. What is present is tested on its own: a length of 1002 with 1 byte held adds 1000
        // declared and 0 held.
        if (block.type == SoundDataBlockType && block.length > SoundBlockSettingsSize) {
            // The body begins with the time constant and pack type.
            survey.samplesHeld +=
                block.present > SoundBlockSettingsSize ? block.present - SoundBlockSettingsSize : 0;
            survey.samplesDeclared += block.length - SoundBlockSettingsSize;
        } else if (block.type == SoundContinuationBlockType) {
            survey.samplesHeld += block.present;
            survey.samplesDeclared += block.length;
        }
    }
    survey.blocksAfterFirst = blocks > 0 ? blocks - 1 : 0;
    return survey;
}

}  // namespace voxthin
