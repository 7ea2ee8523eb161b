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
// operation "finalise": the samples do not fit in the 24-bit length of one sound block
// (a target of more than 16,777,246 bytes).
constexpr int TargetTooLongError = EFBIG;

// "replace OUT.VOC: target is the source file",
// "finalise OUT.VOC: target too long for one sound block", otherwise failure.describe().
std::string describeConversionFailure(const FileFailure& failure);

}  // namespace voxthin
