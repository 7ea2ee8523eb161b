#pragma once
// The conversion written out byte by byte, the plain way: the yardstick that the
// engine's precomputed gathering must match exactly.
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/voc_format.h"

namespace voxthin::testing {

// The kept samples for a whole source file (prefix included) at `step`.
inline std::vector<std::uint8_t> referenceResample(const std::vector<std::uint8_t>& file,
                                                   float step) {
    std::vector<std::uint8_t> kept;
    const std::int32_t sourceSize = static_cast<std::int32_t>(file.size());
    std::int32_t done = 32;
    std::int32_t remaining = sourceSize - done;
    if (remaining <= 0) {
        return kept;
    }
    const std::int32_t fullLength = remaining < 4096 ? remaining : 4096;
    auto pickChunk = [&](std::int32_t length) {
        std::vector<std::uint8_t> chunk(file.begin() + done, file.begin() + done + length);
        const float n = static_cast<float>(length);
        float x = 1.0f;
        while (x <= n) {
            const std::int32_t i = static_cast<std::int32_t>(std::floor(x));
            kept.push_back(chunk[static_cast<std::size_t>(i - 1)]);
            x = x + step;
        }
        done += length;
    };
    for (;;) {
        pickChunk(fullLength);
        remaining = sourceSize - done;
        if (fullLength > remaining) {
            pickChunk(remaining);
            return kept;
        }
    }
}

// What a finished target must hold for a source and a requested rate: the source's
// prefix (filled up with 128s) with the block length (samples + 2) and the time constant
// patched in, the samples that the picking keeps, then the terminator.
inline std::vector<std::uint8_t> referenceTarget(const std::vector<std::uint8_t>& source,
                                                 float requestedRate) {
    const TimeConstant tc = timeConstantForRate(requestedRate);
    std::vector<std::uint8_t> expected(source.begin(),
                                       source.begin() + (source.size() < 32 ? source.size() : 32));
    expected.resize(32, BufferFillByte);
    const float step = stepRatioFor(rateFromTimeConstant(expected[VocTimeConstantOffset]),
                                    rateFromTimeConstant(tc));
    const std::vector<std::uint8_t> kept = referenceResample(source, step);
    writeLength24(&expected[VocBlockLengthOffset], static_cast<std::uint32_t>(kept.size() + 2));
    expected[VocTimeConstantOffset] = tc;
    expected.insert(expected.end(), kept.begin(), kept.end());
    expected.push_back(0);
    return expected;
}

}  // namespace voxthin::testing
