#pragma once
// The conversion's own refusals, recorded in a FileFailure like the failures of the
// file layer, and the one-line report for any of them.
#include <cerrno>
#include <string>

#include "fileio/file_failure.h"

namespace voxthin {

// operation "replace": a target that is not replaced, decided before anything is
// written.
constexpr int SameFileRefusal = EINVAL;        // the source file itself, by whatever name
constexpr int DirectoryRefusal = EISDIR;       // a directory, or a link to one
constexpr int NotAFileRefusal = ENXIO;         // a device, FIFO or socket
constexpr int DanglingLinkRefusal = ENOENT;    // a symbolic link to nothing
constexpr int ExistingTargetRefusal = EEXIST;  // one exists and is to be kept
// operation "finalise": the target ends inside the header of a continuation block, or
// right after it, which only a failed write of the samples leaves.
constexpr int UnfinishedBlockError = EILSEQ;

// "replace OUT.VOC: target is the source file",
// "replace OUT.VOC: target is a directory", ... ,
// "finalise OUT.VOC: target ends inside a continuation block header", otherwise
// failure.describe().
std::string describeConversionFailure(const FileFailure& failure);

}  // namespace voxthin
