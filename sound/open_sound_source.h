#pragma once
// The reader that a source calls for: a voice file's own, over its survey, or libsndfile's
// for a file of another format.
#include <memory>

#include "sound/sound_source.h"
#include "voc/voc_blocks.h"
#include "voc/voc_survey.h"

namespace voxthin {

// Opens the sound of `file`, whose survey is `survey` (both outlive the result); null
// with `failure` set (without the file's name) when it cannot be read or converted.
// Memory that cannot be had throws std::bad_alloc.
std::unique_ptr<SoundSource> openSoundSource(ByteSource& file, const VocSurvey& survey,
                                             Failure& failure);

}  // namespace voxthin
