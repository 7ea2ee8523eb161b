// The decoders of packed sound at their limits: the reference byte, the predictor's
// bounds, the step's growth and decay, the G.711 extremes; and a stream decoded in pieces
// of any size as it is at once.
#include "voc/packed_sound.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<int>;

// A new decoder takes the whole stream in one call. The buffer is first given mostSamples entries,
// an upper bound for that many bytes, then cut to the number that decode returns. The samples are
// widened to int for comparison with the tables.
Samples decodeAtOnce(VocEncoding coding, unsigned channels, const Bytes& bytes) {
    PackedSoundDecoder decoder(coding, channels);
    std::vector<std::int16_t> out(PackedSoundDecoder::mostSamples(coding, bytes.size()));
    out.resize(decoder.decode(bytes.data(), bytes.size(), out.data()));
    return Samples(out.begin(), out.end());
}

TEST(PackedSound, DecodesEachCodingAtItsLimits) {
    struct Case {
        const char* what;
        VocEncoding coding;
        unsigned channels;
        // The coded stream from its start, with any reference bytes first: one for each channel in
        // the Creative 4, 2.6 and 2-bit codings, none in the others.
        Bytes bytes;
        // Stereo samples stand left and right in turn. In the first case 0x80 is the reference, 0;
        // the high half of 0x13 then gives 0 + 1 * 128 = 128 and the low half 128 + 3 * 128 = 512.
        // After the 5 the step doubles, so the 7 adds 7 * 256 to 1152 and gives 2944.
        Samples samples;
    };
    // The samples are FFmpeg's decode of each case's bytes.
    const Case cases[] = {
        // The first byte is a plain sample; the predictor still starts at 0.
        {"4-bit, reference then small steps",
         VocEncoding::CreativeAdpcm4,
         1,
         {0x80, 0x13, 0x57, 0x9B},
         {0, 128, 512, 1152, 2944, 2432, 896}},
        {"4-bit, a reference byte far from 0",
         VocEncoding::CreativeAdpcm4,
         1,
         {0xFF, 0x10},
         {16256, 128, 128}},
        // The step grows to 3 and the predictor stops at its bounds.
        {"4-bit, up to the top",
         VocEncoding::CreativeAdpcm4,
         1,
         {0x00, 0x77, 0x77, 0x77},
         {-16384, 896, 2688, 6272, 13440, 16256, 16256}},
        {"4-bit, down to the bottom",
         VocEncoding::CreativeAdpcm4,
         1,
         {0x80, 0xFF, 0xFF, 0xFF},
         {0, -896, -2688, -6272, -13440, -16384, -16384}},
        // A zero magnitude shrinks the step again.
        {"4-bit, step shrinks",
         VocEncoding::CreativeAdpcm4,
         1,
         {0x80, 0x70, 0x10},
         {0, 896, 896, 1024, 1024}},
        {"4-bit stereo, one reference byte a channel",
         VocEncoding::CreativeAdpcm4,
         2,
         {0x90, 0x70, 0x17},
         {2048, -2048, 128, 896}},
        // Magnitudes of 3 bits, 3 bits, then 2 bits whose step counts from 1.
        {"2.6-bit",
         VocEncoding::CreativeAdpcm3,
         1,
         {0x80, 0x6D, 0x00},
         {0, 384, 1152, 1664, 1664, 1664, 1664}},
        {"2-bit",
         VocEncoding::CreativeAdpcm2,
         1,
         {0x80, 0x55, 0xAA},
         {0, 512, 1536, 3584, 7680, 7680, 7680, 7680, 7680}},
        {"2-bit stereo",
         VocEncoding::CreativeAdpcm2,
         2,
         {0x80, 0x80, 0x4C},
         {0, 0, 512, 0, -512, 0}},
        // No reference byte; the step starts at 511 and the prediction decays.
        {"16-bit sound's ADPCM",
         VocEncoding::CreativeAdpcm16,
         1,
         {0x77, 0x0F},
         {958, 3246, 3587, -1390}},
        {"16-bit sound's ADPCM in stereo",
         VocEncoding::CreativeAdpcm16,
         2,
         {0x7F, 0x70},
         {958, -958, 3246, -798}},
        {"A-law",
         VocEncoding::ALaw,
         1,
         {0xD5, 0x55, 0xAA, 0x2A, 0x00},
         {8, -8, 32256, -32256, -5504}},
        {"mu-law",
         VocEncoding::MuLaw,
         1,
         {0xFF, 0x7F, 0x80, 0x00, 0xEF},
         {0, 0, 32124, -32124, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeAtOnce(c.coding, c.channels, c.bytes), c.samples);
        // Counting has only the number of bytes to go by, and gets a decoder of its own that has
        // not yet passed the reference bytes. Four bytes of mono 4-bit sound give 1 + 3 * 2 = 7
        // samples.
        PackedSoundDecoder counter(c.coding, c.channels);
        EXPECT_EQ(counter.count(c.bytes.size()), c.samples.size());
    }
}

TEST(PackedSound, DecodesAStreamInPiecesOfAnySizeAsAtOnce) {
    // A fixed seed, so that a failure comes back with the same bytes and pieces.
    std::mt19937 random(19);
    const struct {
        VocEncoding coding;
        unsigned channels;
    } kinds[] = {
        {VocEncoding::CreativeAdpcm4, 1}, {VocEncoding::CreativeAdpcm4, 2},
        {VocEncoding::CreativeAdpcm3, 1}, {VocEncoding::CreativeAdpcm2, 1},
        {VocEncoding::CreativeAdpcm2, 2}, {VocEncoding::ALaw, 2},
        {VocEncoding::MuLaw, 1},          {VocEncoding::CreativeAdpcm16, 2},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(std::to_string(static_cast<int>(kind.coding)) + " " +
                     std::to_string(kind.channels));
        Bytes bytes(1 + random() % 3000);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        const Samples whole = decodeAtOnce(kind.coding, kind.channels, bytes);
        // Both objects live through the whole stream, as they carry state from piece to piece. A
        // decoder made anew for each piece would take coded bytes for reference bytes and lose the
        // predictor and step.
        PackedSoundDecoder pieces(kind.coding, kind.channels);
        PackedSoundDecoder counter(kind.coding, kind.channels);
        Samples joined;
        std::uint64_t counted = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            // Pieces of 1 and 2 bytes split the reference bytes of a stereo stream too.
            const std::size_t size = std::min<std::size_t>(bytes.size() - at, 1 + random() % 7);
            // The bound has to hold for each piece alone, wherever in the stream it lies, since
            // decode writes straight into this buffer.
            std::vector<std::int16_t> out(PackedSoundDecoder::mostSamples(kind.coding, size));
            out.resize(pieces.decode(bytes.data() + at, size, out.data()));
            joined.insert(joined.end(), out.begin(), out.end());
            counted += counter.count(size);
            at += size;
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(counted, whole.size());
    }
}

TEST(PackedSound, CountsFramesAsItDecodesThemAndDecodesWhatItShould) {
    struct Case {
        VocEncoding encoding;
        unsigned channels;
        // Includes the reference bytes given in the next field.
        std::uint64_t bytes;
        std::uint64_t reference;
        // One sample for each channel makes a frame. Ten bytes of mono 4-bit sound with one
        // reference byte hold 1 + 9 * 2 = 19 frames; in stereo with two, 1 + 8 * 2 / 2 = 9. An
        // incomplete frame is left out: 11 bytes of A-law stereo hold 5, and one byte where two
        // reference bytes are due holds none.
        std::uint64_t frames;
    };
    const Case cases[] = {
        {VocEncoding::CreativeAdpcm4, 1, 10, 1, 19},  {VocEncoding::CreativeAdpcm4, 1, 10, 0, 20},
        {VocEncoding::CreativeAdpcm4, 2, 10, 2, 9},   {VocEncoding::CreativeAdpcm3, 1, 10, 1, 28},
        {VocEncoding::CreativeAdpcm2, 1, 10, 1, 37},  {VocEncoding::CreativeAdpcm2, 2, 10, 2, 17},
        {VocEncoding::CreativeAdpcm16, 2, 10, 0, 10}, {VocEncoding::ALaw, 2, 11, 0, 5},
        {VocEncoding::MuLaw, 1, 11, 0, 11},           {VocEncoding::CreativeAdpcm4, 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.encoding)) + " " +
                     std::to_string(c.channels));
        EXPECT_EQ(packedFramesIn(c.encoding, c.channels, c.bytes, c.reference), c.frames);
        // Whether a coding can be decoded depends on coding and channels alone, so this holds for
        // the row of no frames too.
        EXPECT_TRUE(decodesPacked(c.encoding, c.channels));
    }
    EXPECT_EQ(streamReferenceBytes(VocEncoding::CreativeAdpcm2, 2), 2u);
    EXPECT_EQ(streamReferenceBytes(VocEncoding::CreativeAdpcm16, 2), 0u);
    // The 2.6-bit coding is taken in mono, as the table above shows, but not in stereo. Plain
    // unsigned bytes are refused here too, as they are not packed, and so are three channels of
    // A-law.
    EXPECT_FALSE(decodesPacked(VocEncoding::CreativeAdpcm3, 2));
    EXPECT_FALSE(decodesPacked(VocEncoding::UnsignedEightBit, 1));
    EXPECT_FALSE(decodesPacked(VocEncoding::Unknown, 1));
    EXPECT_FALSE(decodesPacked(VocEncoding::ALaw, 3));
}

}  // namespace
}  // namespace voxthin
