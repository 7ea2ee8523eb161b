#pragma once
// The conversion written out byte by byte, the plain way: the yardstick that the
// engine's precomputed gathering must match exactly.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace voxthin::testing {

// The float whose bits are `bits`: a step is named by its bits, as the kept bytes depend
// on every one of them.
inline float floatFromBits(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The step from a time constant of 211 to 11000 samples per second.
inline const float StepOf211To162 = floatFromBits(0x4005B05Bu);  // 2.0888889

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

// What a finished target must hold for a source and a requested rate, from the rules
// alone: rates from time constants as 1000000 / (256 - tc) rounded once to float, the
// target's time constant 252 - 1000000 div rate, the step as a float quotient; the
// source's prefix (filled up with 128s) with the block length (samples + 2) and the time
// constant patched in, the samples that the picking keeps, then the terminator.
inline std::vector<std::uint8_t> referenceTarget(const std::vector<std::uint8_t>& source,
                                                 float requestedRate) {
    auto rateOf = [](int tc) {
        return std::fabs(static_cast<float>(1000000.0 / static_cast<double>(tc - 256)));
    };
    std::vector<std::uint8_t> expected(source.begin(),
                                       source.begin() + (source.size() < 32 ? source.size() : 32));
    expected.resize(32, 128);
    const int timeConstant = 252 - 1000000 / static_cast<int>(requestedRate);
    const float sourceRate = rateOf(expected[30]);
    const float newRate = rateOf(timeConstant);
    const float step = sourceRate / newRate;
    const std::vector<std::uint8_t> kept = referenceResample(source, step);
    const std::size_t length = kept.size() + 2;
    expected[27] = static_cast<std::uint8_t>(length & 0xFF);
    expected[28] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    expected[29] = static_cast<std::uint8_t>((length >> 16) & 0xFF);
    expected[30] = static_cast<std::uint8_t>(timeConstant);
    expected.insert(expected.end(), kept.begin(), kept.end());
    expected.push_back(0);
    return expected;
}

}  // namespace voxthin::testing
