#pragma once
// The one warning line a converted file gets for what was wrong with its source: cut
// short or damaged, samples that are no number or beyond full scale, target samples
// clipped at the limits of 8 bits.
#include <string>

#include "convert/source_defects.h"

namespace voxthin {

// "warning: ends after 713 of the 1000000 samples its header declares, which are
// converted; 3 samples clipped at the limits of 8 bits", or empty when there is nothing
// to say.
std::string describeSourceDefects(const SourceDefects& defects);

}  // namespace voxthin
