#pragma once
// The batch converter's band-limited way (--quality high, and every source that only it
// converts): the source's sound is read by the reader its format calls for, filtered to
// the rate of the target's time constant and reduced to 8 bits, into a target of the
// same layout as the exact way's.
#include <cstdint>
#include <memory>

#include "batch/batch_convert.h"
#include "batch/batch_options.h"
#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "convert/resample_engine.h"
#include "convert/sample_stream.h"
#include "convert/source_bytes.h"
#include "sound/sound_source.h"

namespace voxthin {

// Opens the sound of the open source `bytes` into `sound`; false after one line that says
// why it cannot be converted. With -v, a source that only this way converts (`filterOnly`)
// is named as such. On success job.sourceRate is the sound's rate and job.prefix the
// start of a target of 8-bit samples, which createTarget writes. `silenceAsSound` false:
// a voice file's silence blocks are kept as blocks, no part of the sound.
bool openFilteredSource(ConversionJob& job, const BatchOptions& options, bool filterOnly,
                        const BatchEnvironment& environment, SourceFileBytes& bytes,
                        bool silenceAsSound, std::unique_ptr<MonoSoundSource>& sound);

// Converts the sound into `target`, the samples of a target that createTarget made (its
// time constant in the job). A source that turns out unreadable is reported; what was
// wrong with one that converted (cut short, damaged, clipped) in one warning.
// `written`: the target's samples.
EngineOutcome convertFilteredSound(const ConversionJob& job, MonoSoundSource& sound,
                                   const BatchOptions& options, SampleWriter& target,
                                   ConversionDisplay& display, EscapePoll& keys,
                                   const BatchEnvironment& environment, std::uint64_t& written);

// The -v line of a filtered conversion.
void printFilteredSummary(const BatchEnvironment& environment, const ConversionJob& job,
                          const MonoSoundSource& sound, const BatchOptions& options,
                          std::uint64_t written);

}  // namespace voxthin
