#pragma once
// The conversion's own refusals, recorded in a FileFailure like the failures of the
// file layer, and the one-line report for any of them.
#include <cerrno>
#include <string>

#include "fileio/file_failure.h"

namespace voxthin {

// operation "replace": the target names the source file itself, which replacing would
// destroy before it is read.
constexpr int SameFileRefusal = EINVAL;
// operation "finalise": the target ends inside the header of a continuation block, or
// right after it, which only a failed write of the samples leaves.
constexpr int UnfinishedBlockError = EILSEQ;

// "replace OUT.VOC: target is the source file",
// "finalise OUT.VOC: target ends inside a continuation block header", otherwise
// failure.describe().
std::string describeConversionFailure(const FileFailure& failure);

}  // namespace voxthin
