/*
 * Accepts block types by one upper bound, as they have no gaps.
 */
#include "voc/voc_blocks.h"

namespace voxthin {

bool isVocBlockType(std::uint8_t type) {
    return type <= NewSoundDataBlockType;
}

}  // namespace voxthin
