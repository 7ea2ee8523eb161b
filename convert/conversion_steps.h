#pragma once
// Setting up a conversion, completing its target, and removing a target that a failed
// or declined run leaves behind.
#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "fileio/file_access.h"
#include "fileio/file_failure.h"
#include "fileio/host_files.h"

namespace voxthin {

// Reads the first 32 bytes of the source into a buffer of 128s. A source shorter than
// 32 bytes is not a failure: its missing bytes stay 128.
VocPrefix readVocPrefix(FileAccess& files, FileHandle source, FileFailure& failure,
                        const std::string& sourceName);

// Opens the source for reading, reads its prefix, shows its rate, asks for the new
// rate, works out time constant, rate and step, replaces the target (refusing a target
// that is the source itself), shows size and count 32 and writes the prefix.
// Returns false with `failure` filled when a file operation fails.
bool prepareConversion(ConversionJob& job, FileAccess& files, const HostFiles& host,
                       ConversionDisplay& display, RatePrompt& prompt, FileFailure& failure);

// Writes the terminator, closes the target, reopens it and patches the first block's
// length and time constant, then the length of each continuation block that the
// FileSampleWriter began; all of them follow from the file's length. Returns false with
// `failure` filled on any failed step.
bool finaliseTarget(ConversionJob& job, FileAccess& files, const HostFiles& host,
                    FileFailure& failure);

// Closes the target if it is open and deletes it if this run created it. Returns 0 or
// the errno of the deletion.
int discardTarget(ConversionJob& job, FileAccess& files, const HostFiles& host);

}  // namespace voxthin
