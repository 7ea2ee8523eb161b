#pragma once
// Setting up a conversion, in two steps around the new-rate prompt: the source is
// opened and looked at, then (with the rate asked for) the target is made.
#include <string>

#include "convert/conversion_job.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "convert/target_rate.h"
#include "fileio/failure.h"
#include "fileio/file_access.h"

namespace voxthin {

// Reads the first 32 bytes of the source into a buffer of 128s. A source shorter than
// 32 bytes is not a failure: its missing bytes stay 128.
VocPrefix readVocPrefix(FileAccess& files, FileHandle source, Failure& failure,
                        const std::string& sourceName);

// Opens job.sourcePath (once: `source` holds it until it goes; one that its caller opened
// already is taken as it is), reads its prefix, takes its
// size (bytesCompleted becomes 32) and works out sourceRate. Returns false with `failure`
// filled when a file operation fails, the source is no plain file or it is 2 GiB or more.
bool openSource(ConversionJob& job, FileAccess& files, SourceFile& source, Failure& failure);

// Works out the time constant, the rate the target gets and the step for
// `requestedRate`, makes the target at job.targetPath (TargetFile::create, refusing the
// source itself) and writes the prefix to it. Returns false with `failure` filled.
bool createTarget(ConversionJob& job, float requestedRate, const SourceFile& source,
                  TargetFile& target, const TargetRules& rules, Failure& failure);
// The same for a target whose rate is `rate` (target_rate.h), worked out beforehand; a
// target of another type than the voice file (`voiceFile` false) gets no prefix.
bool createTarget(ConversionJob& job, const TargetRate& rate, const SourceFile& source,
                  TargetFile& target, const TargetRules& rules, Failure& failure,
                  bool voiceFile = true);

}  // namespace voxthin
