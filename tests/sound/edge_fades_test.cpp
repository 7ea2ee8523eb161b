// The fades at the edges of a target's stretches of sound: a raised cosine over the
// fade's frames, or over half a shorter stretch, at loud edges only, and the same samples
// however the frames come divided.
#include "sound/edge_fades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace voxthin {
namespace {

std::vector<float> faded(const std::vector<float>& frames,
                         const std::vector<std::uint64_t>& divisions, std::size_t fade,
                         unsigned channels, std::size_t piece) {
    EdgeFades fades(divisions, fade, channels);
    std::vector<float> out;
    const std::size_t count = frames.size() / channels;
    for (std::size_t at = 0; at < count; at += piece) {
        fades.process(frames.data() + at * channels, std::min(piece, count - at), out);
    }
    fades.finish(out);
    return out;
}

// The raised cosine's values, worked out by hand: 0.5 - 0.5 cos(pi k / n).
TEST(EdgeFades, ShortensTheFadeToHalfAShortStretch) {
    struct Case {
        std::vector<float> frames;
        std::vector<std::uint64_t> divisions;
        std::size_t fade;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // A stretch of 6 frames and a fade of 10: 3 frames each way.
        {{1, 1, 1, 1, 1, 1}, {}, 10, {0, 0.25f, 0.75f, 0.75f, 0.25f, 0}},
        // A fade of 2 in stretches of 5 and 4 frames, divided at 5 (twice, and at 0 and
        // past the end, which divide nothing); the odd stretch's middle frame keeps its level.
        {{-1, -1, -1, -1, -1, 1, 1, 1, 1},
         {5, 0, 5, 100},
         2,
         {0, -0.5f, -1, -0.5f, 0, 0, 0.5f, 0.5f, 0}},
        // Only loud edges fade: the first frame is quiet (2 steps of 8 bits are not loud),
        // the last is loud.
        {{2.0f / 128, 1, 1, 1, 1, 1}, {}, 2, {2.0f / 128, 1, 1, 1, 0.5f, 0}},
        // A stretch of one frame has no room for a fade.
        {{1, 1, 1, 1, 1}, {4}, 2, {0, 0.5f, 0.5f, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames));
        const std::vector<float> out = faded(c.frames, c.divisions, c.fade, 1, c.frames.size());
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t n = 0; n < out.size(); ++n) {
            EXPECT_NEAR(out[n], c.expected[n], 1e-6) << "frame " << n;
        }
    }
}

// Stereo frames fade together where either channel is loud; pieces of any size, the
// fade long or short against them, give the same samples as the whole at once.
TEST(EdgeFades, GivesTheSameSamplesWhateverThePieces) {
    std::vector<float> frames;
    for (std::size_t n = 0; n < 3000; ++n) {
        frames.push_back(0.0f);  // a quiet channel: the other one decides
        frames.push_back(0.5f +
                         0.25f * static_cast<float>(std::sin(0.01 * static_cast<double>(n))));
    }
    const std::vector<std::uint64_t> divisions = {700, 1000, 1001, 2990};
    for (const std::size_t fade : {std::size_t{1}, std::size_t{64}, std::size_t{400}}) {
        SCOPED_TRACE(fade);
        const std::vector<float> whole = faded(frames, divisions, fade, 2, 3000);
        ASSERT_EQ(whole.size(), frames.size());
        EXPECT_EQ(whole[1], 0.0f);
        EXPECT_EQ(whole[2 * 699 + 1], 0.0f);
        EXPECT_EQ(whole[2 * 700 + 1], 0.0f);
        EXPECT_EQ(whole[2 * 2999 + 1], 0.0f);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{1024}}) {
            EXPECT_EQ(faded(frames, divisions, fade, 2, piece), whole) << "pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace voxthin
