#pragma once
// The batch converter's one table of words for a Failure: every line it prints about a
// file that is not converted comes from here, and so does the one warning of a file that
// is converted although its source was cut short, damaged or beyond full scale.
#include <string>

#include "conversion/source_conversion.h"
#include "convert/conversion_job.h"
#include "convert/source_defects.h"
#include "fileio/failure.h"
#include "voc/voc_survey.h"

namespace voxthin {

// Where in a file's conversion the failure came: while the source is looked at, before
// anything is written, a source that fails is one that "cannot be read"; later, the step
// that failed is named.
enum class BatchStage { CheckingSource, Converting };

// The line after "voxthin-batch: ", without its line break.
std::string batchFailureText(const Failure& failure, BatchStage stage = BatchStage::Converting);

// "warning: ends after 713 of the 1000000 samples its header declares, which are
// converted; 3 samples clipped at the limits of 8 bits", to follow "voxthin-batch: NAME: ";
// empty when there is nothing to say.
std::string batchWarningText(const SourceDefects& defects);

// With -v, of a source that only the filter converts: "NAME: a voice file of 16-bit mono
// sound at 8000.000 samples per second: only --quality high converts it, so it is used".
std::string batchFilterOnlyText(const std::string& sourceName, const SoundSource& sound);

// The -v line of a converted file: "SONG.VOC -> OUT.VOC: 22222.223 -> 10638.298 samples
// per second (time constant 162), 22222 -> 10639 samples", and for the filter
// ", band-limited, dithered" or ", rounded".
std::string batchSummaryText(const ConversionJob& job, const SourceConversion& conversion,
                             bool dither);

// "warning: 2 markers and 1 repeated part left out: a FLAC file holds no cue points or
// loops", of a target of `type` that cannot hold all of its source's structure.
std::string batchLeftOutText(TargetType type, const StructureLeftOut& leftOut);
// "warning: 1 loop left out: it runs past the end of the sound or crosses another", of a
// source's cue points and loops that give no mark.
std::string batchSourceLeftOutText(const StructureLeftOut& leftOut);

// With --compat, of a source whose repeated parts without end its target plays once:
// "warning: 1 repeated part without end written out once: a target for sox holds no
// repeats".
std::string batchEndlessRepeatText(KnownReader reader, std::uint32_t count);
// The -v line of a target played out for `reader`: "OUT.VOC: for sox, 1 repeated part
// written out as it plays; 1 silence block as samples; 2 markers left out"; empty where
// its source had no structure.
std::string batchPlayedOutText(const std::string& targetName, KnownReader reader,
                               const PlayedStructure& played);

// The formats besides the voice file that libsndfile reads here, as the usage text names
// them ("AIFF, AU, ..."), or why there are none.
std::string batchSourceFormatsText();

// The -v line of a target that keeps its source's structure, of the marks but those left
// out; empty when none is kept.
std::string batchStructureText(const std::string& targetName,
                               const std::vector<StructureMark>& marks,
                               const StructureLeftOut& leftOut = {});

}  // namespace voxthin
