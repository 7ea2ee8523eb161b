// Samples widened to 16 bits, and silence put in as samples, however the writes divide
// the stream.
#include "convert/sample_adapters.h"

#include <gtest/gtest.h>

#include <vector>

#include "memory_samples.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WideningWriter, GivesEachSampleAsSixteenBitsOfTheSameValue) {
    MemorySampleWriter wide;
    WideningWriter widening(wide);
    const Bytes samples = {0, 1, 127, 128, 129, 255};
    ASSERT_TRUE(widening.write(samples.data(), samples.size()));
    // Little-endian: 0 is -32768, 128 is 0, 255 is 32512.
    EXPECT_EQ(wide.bytes(),
              (Bytes{0x00, 0x80, 0x00, 0x81, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x7F}));
}

// The silence comes before the frame of its position, whatever piece that frame is in;
// what stands at the end comes with finish().
TEST(SilenceWriter, PutsSilenceBeforeItsFrameInWritesOfEverySize) {
    // Stereo frames of 16-bit samples: four bytes, silence all zero.
    const std::vector<SilencePlace> silences = {{0, 1}, {2, 2}, {2, 1}, {5, 1}, {6, 3}};
    Bytes sound;
    for (std::uint8_t frame = 1; frame <= 6; ++frame) {
        sound.insert(sound.end(), {frame, frame, frame, frame});
    }
    Bytes expected;
    auto frames = [&](std::uint8_t value, int count) {
        for (int n = 0; n < count; ++n) {
            expected.insert(expected.end(), {value, value, value, value});
        }
    };
    frames(0, 1);
    frames(1, 1);
    frames(2, 1);
    frames(0, 3);
    frames(3, 1);
    frames(4, 1);
    frames(5, 1);
    frames(0, 1);
    frames(6, 1);
    frames(0, 3);
    for (std::size_t piece = 4; piece <= sound.size(); piece += 4) {
        SCOPED_TRACE(piece);
        MemorySampleWriter out;
        SilenceWriter writer(out, silences, Bytes(4, 0));
        for (std::size_t at = 0; at < sound.size(); at += piece) {
            const std::size_t length = std::min(piece, sound.size() - at);
            ASSERT_TRUE(writer.write(sound.data() + at, length));
        }
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(out.bytes(), expected);
    }
}

TEST(SilenceWriter, WritesLongSilenceInPiecesOfSilentFrames) {
    MemorySampleWriter out;
    SilenceWriter writer(out, {{1, 3'000'000}}, Bytes{128});
    const Bytes sound = {10, 20};
    ASSERT_TRUE(writer.write(sound.data(), sound.size()));
    ASSERT_TRUE(writer.finish());
    ASSERT_EQ(out.bytes().size(), 3'000'002u);
    EXPECT_EQ(out.bytes().front(), 10);
    EXPECT_EQ(out.bytes().back(), 20);
    EXPECT_EQ(std::count(out.bytes().begin(), out.bytes().end(), 128), 3'000'000);
}

}  // namespace
}  // namespace voxthin
