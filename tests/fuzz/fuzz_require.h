#pragma once
// The fuzz targets' check: a property that does not hold ends the run at once, so that
// libFuzzer keeps the input that broke it.
#include <cstdlib>

namespace voxthin::fuzzing {

inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace voxthin::fuzzing
