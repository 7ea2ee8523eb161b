/*
 * Compares the bytes that the fixture builders produce with byte lists written out by hand. The
 * reader and survey tests build their input with the same functions, so a wrong length or offset
 * here would mislead those tests too. Whole files are checked first, then single blocks appended
 * to an empty buffer, and last the generated samples.
 */
#include "tools/voc_fixture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/memory_byte_source.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MakeVocFile, WritesOneSoundBlockAndTheTerminator) {
    const std::vector<std::uint8_t> samples = {0x80, 0x81, 0x7F};
    const std::vector<std::uint8_t> file = makeVocFile(211, samples);
    const std::vector<std::uint8_t> expected = {
        'C',  'r',  'e',  'a', 't', 'i', 'v', 'e', ' ',  'V', 'o',
        'i',  'c',  'e',  ' ', 'F', 'i', 'l', 'e', 0x1A, 26,  0,  // header size
        0x0A, 0x01,                                               // version 1.10
        0x29, 0x11,                                               // check word
        1,                                                        // sound data
        5,    0,    0,  // time constant, pack type and 3 samples
        211,  0,        // time constant, unpacked
        0x80, 0x81, 0x7F,
        0,  // terminator
    };
    EXPECT_EQ(file, expected);
}

TEST(MakeVocFile, RefusesMoreSamplesThanOneBlockHolds) {
    // 33 is what surrounds the samples: 26 bytes of header, 4 of block type and length, 2 of
    // settings and the terminator. One sample more gives an empty vector instead of a file with a
    // length cut to fit.
    EXPECT_EQ(makeVocFile(211, std::vector<std::uint8_t>(MaxSamplesInOneBlock)).size(),
              MaxSamplesInOneBlock + 33);
    EXPECT_TRUE(makeVocFile(211, std::vector<std::uint8_t>(MaxSamplesInOneBlock + 1)).empty());
}

TEST(MakeMultiBlockVocFile, StartsAContinuationBlockEveryNSamples) {
    // Five samples at two a block make three blocks. The first length is 4, for two settings bytes
    // and two samples; a continuation has no settings, so its length is the sample count alone.
    const std::vector<std::uint8_t> file = makeMultiBlockVocFile(211, {1, 2, 3, 4, 5}, 2);
    std::vector<std::uint8_t> expected = makeVocHeader();
    expected.insert(expected.end(), {
                                        1, 4, 0, 0, 211, 0, 1, 2,  // sound data
                                        2, 2, 0, 0, 3,   4,        // continuation
                                        2, 1, 0, 0, 5,             // continuation
                                        0,                         // terminator
                                    });
    EXPECT_EQ(file, expected);
    // Everything in one block is the single-block file.
    EXPECT_EQ(makeMultiBlockVocFile(211, makeRamp(300), 300), makeVocFile(211, makeRamp(300)));
}

TEST(AppendBlocks, WriteEachBlockTypeAsTheFormatLaysItOut) {
    std::vector<std::uint8_t> file;
    appendSilenceBlock(file, 300, 211);
    appendMarkerBlock(file, 0x0102);
    appendTextBlock(file, "hi");
    appendRepeatStartBlock(file, 2);
    appendRepeatEndBlock(file);
    appendBlock(file, 9, {7});
    appendTerminator(file);
    const std::vector<std::uint8_t> expected = {
        3, 3, 0, 0, 0x2B, 0x01, 211,  // silence: 300 - 1, then the time constant
        4, 2, 0, 0, 0x02, 0x01,       // marker
        5, 3, 0, 0, 'h',  'i',  0,    // text, zero-terminated
        6, 2, 0, 0, 2,    0,          // repeat start
        7, 0, 0, 0,                   // repeat end
        9, 1, 0, 0, 7,                // any block
        0,
    };
    EXPECT_EQ(file, expected);
}

TEST(MakeTestTone, SwingsAroundSilence) {
    // A swing of 100 around the silence value 128 reaches 28 and 228, and the period of 40 puts
    // the same value at 0 and 40.
    const std::vector<std::uint8_t> tone = makeTestTone(400, 40, 100);
    ASSERT_EQ(tone.size(), 400u);
    EXPECT_EQ(*std::min_element(tone.begin(), tone.end()), 28);
    EXPECT_EQ(*std::max_element(tone.begin(), tone.end()), 228);
    EXPECT_EQ(tone[0], tone[40]);
    // The ramp counts up in bytes and wraps at 256, so sample 257 is 1.
    EXPECT_EQ(makeRamp(258)[257], 1);
}

}  // namespace
}  // namespace voxthin
