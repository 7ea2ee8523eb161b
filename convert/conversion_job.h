#pragma once
// The one record of a conversion run: what the steps found and worked out. It holds
// data only; the files themselves belong to SourceFile and TargetFile.
#include <cstdint>
#include <string>

#include "convert/target_blocks.h"
#include "voc/voc_format.h"

namespace voxthin {

struct ConversionJob {
    // The names as the user gave them, for the reports.
    std::string sourceName;
    std::string targetName;
    // The host paths they stand for, looked up once.
    std::string sourcePath;
    std::string targetPath;
    VocPrefix prefix{};
    float sourceRate = 0.0f;     // samples per second
    float requestedRate = 0.0f;  // the rate asked for, a whole number; 0 for none
    float newRate = 0.0f;        // the rate the target really gets
    TimeConstant newTimeConstant = 0;
    double targetRate = 0.0;       // newRate in double precision, which the filter takes
    TargetSoundBlock targetBlock;  // how the target's sound blocks begin
    float stepRatio = 0.0f;
    std::int32_t sourceSize = 0;      // bytes, prefix included
    std::int32_t bytesCompleted = 0;  // source bytes consumed, prefix included
    std::int16_t aborted = 0;         // 1 after ESC during the conversion
};

}  // namespace voxthin
