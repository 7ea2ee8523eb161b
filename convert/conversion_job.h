#pragma once
// The one record of a conversion run. It is created cleared and every step reads and
// updates it in place.
#include <cstdint>
#include <string>

#include "convert/voc_format.h"
#include "fileio/file_access.h"

namespace voxthin {

struct ConversionJob {
    std::string sourceName;
    std::string targetName;
    FileHandle sourceHandle = NoFileHandle;
    FileHandle targetHandle = NoFileHandle;
    VocPrefix prefix{};
    float sourceRate = 0.0f;  // samples per second
    float newRate = 0.0f;     // first the requested rate, then the one the target gets
    TimeConstant newTimeConstant = 0;
    float stepRatio = 0.0f;
    std::int32_t sourceSize = 0;      // bytes, prefix included
    std::int32_t bytesCompleted = 0;  // source bytes consumed, prefix included
    std::int16_t aborted = 0;         // 1 after ESC during the conversion
    // Set once this run has created the target, so that a failure removes it again.
    bool targetCreated = false;
};

}  // namespace voxthin
