#pragma once
// The picture of one source (info/voc_picture.h), its samples read through the reader that
// converts them (sound/open_sound_source.h) in one pass, and what else it holds from the
// report's walk. Pure over a ByteSource.
#include <string>

#include "fileio/failure.h"
#include "info/voc_picture.h"
#include "voc/voc_blocks.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The picture of `file`, named `name` in its title, whose survey is `survey` and whose
// sound blocks begin at `blocks` (for a voice file read as blocks), into `svg`. False
// with `failure` (without the file's name) when its sound cannot be read.
bool drawSourcePicture(ByteSource& file, const std::string& name, const VocSurvey& survey,
                       const BlockStarts& blocks, std::string& svg, Failure& failure);

}  // namespace voxthin
