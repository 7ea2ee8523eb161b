#include "voc/voc_blocks.h"

#include <cstring>
#include <string>

namespace voxthin {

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

}  // namespace voxthin
