#include "sound/band_limited_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "soxr_reference.h"

namespace voxthin {
namespace {

// Tones and a little noise, the same every run.
std::vector<float> testSignal(std::size_t length) {
    std::vector<float> samples(length);
    std::uint32_t noise = 12345;
    for (std::size_t n = 0; n < length; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(n);
        samples[n] = static_cast<float>(0.4 * std::sin(t * 0.031) + 0.3 * std::sin(t * 2.9) +
                                        0.1 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
    }
    return samples;
}

struct Ratio {
    const char* what;
    double in;
    double out;
};

// Rates of the sources and targets converted, rising and falling, with short and long
// periods (the target rates are those of time constants).
const Ratio Ratios[] = {
    {"22222 to 10638", 1000000.0 / 45, 1000000.0 / 94},
    {"8000 to 20408", 8000.0, 1000000.0 / 49},
    {"44100 to 10638", 44100.0, 1000000.0 / 94},
    {"1000 to 21277", 1000.0, 1000000.0 / 47},
    {"48000 to 8000", 48000.0, 1000000.0 / 125},
    {"768000 to 3937", 768000.0, 1000000.0 / 254},
    {"a stereo extended block to 10638", 256000000.0 / (65536 - 53960) / 2, 1000000.0 / 94},
};

void PrintTo(const Ratio& ratio, std::ostream* out) {
    *out << ratio.what;
}

// Every length 0 to 100; the lengths around the first few of the pieces that one call of
// libsoxr takes; and seeded random lengths up to a few of them.
std::vector<std::size_t> lengthsToTry(std::size_t piece, std::mt19937& random) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t k = 1; k <= 3; ++k) {
        for (const std::size_t n : {k * piece - 1, k * piece, k * piece + 1}) {
            lengths.push_back(n);
        }
    }
    std::uniform_int_distribution<std::size_t> anyLength(101, 4 * piece);
    for (int n = 0; n < 8; ++n) {
        lengths.push_back(anyLength(random));
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// For every length, and whatever the sizes of the pieces it is fed, the filter gives the
// samples that libsoxr gives for the whole stream at once: the same number, each the same.
class BandLimitedResamplerLengths : public ::testing::TestWithParam<Ratio> {};

TEST_P(BandLimitedResamplerLengths, GiveWhatLibsoxrGivesForTheWholeStream) {
    const Ratio& ratio = GetParam();
    std::mt19937 random(20261231);
    const std::vector<std::size_t> lengths =
        lengthsToTry(inputPieceSamples(ratio.out / ratio.in), random);
    const std::vector<float> input = testSignal(lengths.back());
    std::uniform_int_distribution<std::size_t> pieceSizes(1, 40000);
    unsigned bits = 16;
    for (const std::size_t length : lengths) {
        bits = bits == 16 ? 8 : 16;  // each target's filter, in turn
        SCOPED_TRACE(std::to_string(length) + " samples for " + std::to_string(bits) + " bits");
        const std::vector<float> expected =
            testing::libsoxrWhole(ratio.in, ratio.out, input.data(), length, bits);
        BandLimitedResampler filter(ratio.in, ratio.out, bits);
        ASSERT_TRUE(filter.ok()) << filter.error();
        const std::size_t pieceSize = pieceSizes(random);
        std::vector<float> got;
        for (std::size_t at = 0; at < length;) {
            const std::size_t count = std::min(pieceSize, length - at);
            filter.process(input.data() + at, count, got);
            at += count;
        }
        filter.flush(got);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(got[n], expected[n]) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, BandLimitedResamplerLengths, ::testing::ValuesIn(Ratios),
                         [](const ::testing::TestParamInfo<Ratio>& tried) {
                             return "Ratio" + std::to_string(tried.index);
                         });

}  // namespace
}  // namespace voxthin
