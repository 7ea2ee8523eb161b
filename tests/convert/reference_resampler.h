#pragma once
// The conversion written out byte by byte, the plain way: the yardstick that the
// engine's precomputed gathering must match exactly.
#include <cmath>
#include <cstdint>
#include <vector>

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

}  // namespace voxthin::testing
