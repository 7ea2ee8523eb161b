#pragma once
// The batch converter's one table of words for a Failure: every line it prints about a
// file that is not converted comes from here, and so does the one warning of a file that
// is converted although its source was cut short, damaged or beyond full scale.
#include <string>

#include "convert/source_defects.h"
#include "fileio/failure.h"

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

}  // namespace voxthin
