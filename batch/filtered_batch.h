#pragma once
// The batch converter's band-limited way (--quality high, and every source that only it
// converts): the source's sound is read by the reader its format calls for, filtered to
// the rate of the target's time constant and reduced to 8 bits, into a target of the
// same layout as the exact way's.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "batch/batch_options.h"
#include "batch/source_bytes.h"
#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "convert/resample_engine.h"
#include "fileio/file_access.h"
#include "fileio/file_failure.h"
#include "fileio/host_files.h"
#include "sound/sound_source.h"

namespace voxthin {

// Opens `source` into `bytes` and its sound into `sound`; false after one line on
// `messages` that says why it cannot be converted. With -v, a source that only this
// way converts (`filterOnly`) is named as such.
bool openFilteredSource(const std::string& source, const BatchOptions& options, bool filterOnly,
                        std::FILE* messages, SourceFileBytes& bytes,
                        std::unique_ptr<MonoSoundSource>& sound);

// Creates job.targetName anew (with the permissions of a new file), writes its prefix and converts
// the sound into it, leaving it open for finaliseTarget; fills the job's rates and time constant. A
// file failure is left in `failure`; a source that turns out unreadable is reported on `messages`.
// Clipping is reported there once, after a finished conversion. `written`: the target's samples.
EngineOutcome convertFilteredTarget(ConversionJob& job, FileAccess& files, const HostFiles& host,
                                    MonoSoundSource& sound, const BatchOptions& options,
                                    const std::string& target, ConversionDisplay& display,
                                    EscapePoll& keys, FileFailure& failure, std::FILE* messages,
                                    std::uint64_t& written);

// The -v line of a filtered conversion.
void printFilteredSummary(std::FILE* messages, const std::string& source, const std::string& target,
                          const ConversionJob& job, const MonoSoundSource& sound,
                          const BatchOptions& options, std::uint64_t written);

}  // namespace voxthin
