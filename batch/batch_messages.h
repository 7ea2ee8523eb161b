#pragma once
// The batch converter's one table of words for a Failure: every line it prints about a
// file that is not converted comes from here.
#include <string>

#include "fileio/failure.h"

namespace voxthin {

// Where in a file's conversion the failure came: while the source is looked at, before
// anything is written, a source that fails is one that "cannot be read"; later, the step
// that failed is named.
enum class BatchStage { CheckingSource, Converting };

// The line after "voxthin-batch: ", without its line break.
std::string batchFailureText(const Failure& failure, BatchStage stage = BatchStage::Converting);

}  // namespace voxthin
