#pragma once
// The reader that a source's first bytes call for: a voice file's own, or libsndfile's.
#include <memory>
#include <string>

#include "voc/voc_blocks.h"
#include "sound/sound_source.h"

namespace voxthin {

// Opens the sound of `file` (which outlives the result); null with `failure` set (without
// the file's name) when it cannot be read or converted. `silenceAsSound` false: a voice
// file's silence blocks are no part of its sound. Memory that cannot be had throws
// std::bad_alloc.
std::unique_ptr<MonoSoundSource> openSoundSource(ByteSource& file, Failure& failure,
                                                 bool silenceAsSound = true);

}  // namespace voxthin
