/*
 * Checks that marks such as texts, silences and repeats land between the right samples of a
 * written target, and that their positions scale from source to target. The writer tests feed
 * samples through the writer in pieces, finish it, then join prefix, written bytes and a
 * terminator into a whole file. The length fields are patched into that file last, and a reader
 * walks it back so that sound and mark positions can be compared with what went in. The last test
 * leaves the writer out and checks the placing step by its numbers.
 */
#include "convert/target_structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/memory_samples.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_reader.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using MarkKind = StructureMark::Kind;

// For a silence the value doubles as its sample count, at 8000 samples per second. The parameter
// has 16 bits, so a count of 65536 does not fit and has to be set on the mark afterwards.
StructureMark mark(MarkKind kind, std::uint64_t position, std::uint16_t value = 0) {
    StructureMark m;
    m.kind = kind;
    m.position = position;
    m.value = value;
    if (kind == MarkKind::Silence) {
        m.silenceSamples = value;
        m.silenceRate = 8000.0;
    }
    if (kind == MarkKind::Text) {
        m.text = "text at " + std::to_string(position);
    }
    return m;
}

// The target that the writer makes of `samples` given in pieces of `piece`, its lengths
// patched as the finalisation patches them.
Bytes writeTarget(const Bytes& samples, const std::vector<StructureMark>& placed,
                  std::size_t piece) {
    MemorySampleWriter bytes;
    StructuredTargetWriter writer(bytes, placed, 162);
    // The piece must be at least 1, since a piece of 0 would never get past the first sample.
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t count = std::min(piece, samples.size() - at);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns one.
        EXPECT_TRUE(writer.write(samples.data() + at, count));
    }
    // The writer is not told how many samples there are, so a mark placed at UINT64_MAX can only
    // go out here, before the bytes are collected.
    EXPECT_TRUE(writer.finish());
    const VocPrefix prefix = soundBlockPrefix(162);
    Bytes file(prefix.begin(), prefix.end());
    file.insert(file.end(), bytes.bytes().begin(), bytes.bytes().end());
    file.push_back(0);
    // The offsets count from the start of the file, prefix included, so they fit only the
    // assembled file and not the writer's own output.
    for (const BlockLengthField& field : writer.lengths()) {
        writeLength24(&file[static_cast<std::size_t>(field.offset)], field.value);
    }
    return file;
}

struct Walked {
    Bytes sound;
    std::vector<std::pair<VocPiece::Kind, std::uint64_t>> marks;  // kind, samples before
    bool faulty = false;
};

// The reader gives offsets into the file, from which the sound is copied. A sample is one byte
// here, so the sound gathered so far is also the position of the next mark; a silence adds nothing
// to it.
Walked walk(const Bytes& file) {
    MemoryByteSource source(file);
    VocReader reader(source);
    Walked walked;
    VocPiece piece;
    while (reader.next(piece) == VocReader::Step::Piece) {
        if (piece.kind == VocPiece::Kind::Sound) {
            EXPECT_EQ(piece.format.timeConstant, 162);
            walked.sound.insert(walked.sound.end(), file.begin() + piece.dataOffset,
                                file.begin() + piece.dataOffset + piece.dataLength);
        } else {
            walked.marks.push_back({piece.kind, walked.sound.size()});
        }
    }
    // An oddity fails the test as a fault does, even where the reader could go on past it.
    walked.faulty = reader.faulty() || reader.oddityCount() > 0;
    return walked;
}

TEST(StructuredTargetWriter, PutsEveryMarkBeforeTheSampleAtItsPositionWhateverThePieces) {
    const Bytes samples = makeRamp(10000);
    const std::vector<StructureMark> placed = {
        mark(MarkKind::Text, 0),
        mark(MarkKind::Marker, 0, 1),
        mark(MarkKind::Silence, 1, 300),
        mark(MarkKind::RepeatStart, 4095, 2),
        mark(MarkKind::RepeatEnd, 4096),
        mark(MarkKind::Marker, 9999, 2),
        mark(MarkKind::Marker, UINT64_MAX, 3),
    };
    // With pieces of 4096 the mark at 4095 falls before the last sample of the first piece and the
    // one at 4096 exactly between two pieces; with 10000 all marks fall in one write.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{10000}}) {
        SCOPED_TRACE(piece);
        const Walked walked = walk(writeTarget(samples, placed, piece));
        EXPECT_FALSE(walked.faulty);
        EXPECT_EQ(walked.sound, samples);
        using K = VocPiece::Kind;
        // Two marks at position 0 keep the order they were placed in, and UINT64_MAX comes out as
        // 10000, after the last sample.
        const std::vector<std::pair<K, std::uint64_t>> expected = {
            {K::Text, 0},         {K::Marker, 0},    {K::Silence, 1},    {K::RepeatStart, 4095},
            {K::RepeatEnd, 4096}, {K::Marker, 9999}, {K::Marker, 10000},
        };
        EXPECT_EQ(walked.marks, expected);
    }
}

TEST(StructuredTargetWriter, GoesOnInAContinuationBlockWhenASoundBlockIsFull) {
    // Sixteen pieces of 1,048,576 make 16,777,216 samples, so the first block fills up 3 samples
    // before the sixteenth piece ends. That one write has to cross into the continuation and also
    // place the marker.
    const Bytes samples = makeRamp(MaxSamplesInOneBlock + 5);
    const Bytes file =
        writeTarget(samples, {mark(MarkKind::Marker, MaxSamplesInOneBlock + 2, 7)}, 1 << 20);
    const Walked walked = walk(file);
    EXPECT_FALSE(walked.faulty);
    EXPECT_EQ(walked.sound, samples);
    ASSERT_EQ(walked.marks.size(), 1u);
    EXPECT_EQ(walked.marks[0].second, MaxSamplesInOneBlock + 2);
    // The prefix's block full, a continuation of 2, the marker, a sound block of 3.
    EXPECT_EQ(readLength24(&file[VocBlockLengthOffset]), LargestBlockLength);
    EXPECT_EQ(file[VocPrefixSize + MaxSamplesInOneBlock], SoundContinuationBlockType);
}

// In a target of 16-bit stereo new-format blocks a mark's position counts frames of four
// bytes: no block ends inside a frame.
TEST(StructuredTargetWriter, PlacesMarksAtFramesOfWideSound) {
    // A frame is 2 channels of 2 bytes, so 4000 bytes are 1000 frames, and the marks at 3 and 999
    // belong at sound bytes 12 and 3996. Each piece length is a multiple of four, so writes hold
    // whole frames.
    const TargetSoundBlock block = TargetSoundBlock::ofRate(22050, 16, 2);
    const Bytes samples = makeRamp(4 * 1000);
    for (const std::size_t piece : {std::size_t{4}, std::size_t{12}, std::size_t{4000}}) {
        SCOPED_TRACE(piece);
        MemorySampleWriter bytes;
        StructuredTargetWriter writer(
            bytes, {mark(MarkKind::Marker, 3, 1), mark(MarkKind::Marker, 999, 2)}, 211, block);
        for (std::size_t at = 0; at < samples.size(); at += piece) {
            ASSERT_TRUE(writer.write(samples.data() + at, std::min(piece, samples.size() - at)));
        }
        ASSERT_TRUE(writer.finish());
        Bytes file = block.prefix();
        file.insert(file.end(), bytes.bytes().begin(), bytes.bytes().end());
        file.push_back(0);
        for (const BlockLengthField& field : writer.lengths()) {
            writeLength24(&file[static_cast<std::size_t>(field.offset)], field.value);
        }
        MemoryByteSource source(file);
        VocReader reader(source);
        VocPiece each;
        std::vector<std::pair<VocPiece::Kind, std::uint64_t>> order;
        std::uint64_t frames = 0;
        while (reader.next(each) == VocReader::Step::Piece) {
            // Noted before the frames are added, so a sound piece is listed with the position
            // where it starts.
            order.emplace_back(each.kind, frames);
            if (each.kind == VocPiece::Kind::Sound) {
                EXPECT_EQ(each.format.channels, 2u);
                EXPECT_EQ(each.dataLength % 4, 0u);
                frames += each.dataLength / 4;
            }
        }
        EXPECT_FALSE(reader.faulty());
        using K = VocPiece::Kind;
        EXPECT_EQ(
            order,
            (std::vector<std::pair<K, std::uint64_t>>{
                {K::Sound, 0}, {K::Marker, 3}, {K::Sound, 3}, {K::Marker, 999}, {K::Sound, 999}}));
        EXPECT_EQ(frames, 1000u);
    }
}

TEST(PlaceStructure, ScalesPositionsAndGivesSilenceItsDurationInBlocksOfAtMost65536) {
    SourceStructure source;
    source.frames = 1000;
    source.marks = {mark(MarkKind::Marker, 500, 4), mark(MarkKind::Silence, 500, 0),
                    mark(MarkKind::Marker, 1000, 5)};
    // Set on the mark itself, as the helper's 16-bit value cannot hold it.
    source.marks[1].silenceSamples = 65536;
    source.marks[1].silenceRate = 3906.25;  // time constant 0
    // Time constant 162: 10638.3 samples per second.
    const std::vector<StructureMark> placed =
        placeStructure(source, 0.75, exactRateOfTimeConstant(162));
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].position, 375u);
    // The silence lasts 65536 / 3906.25 = 16.78 seconds, which is about 178,481 samples at the
    // target's rate: two blocks of 65536 and one of 47,409.
    const double wanted = 65536.0 * exactRateOfTimeConstant(162) / 3906.25;
    EXPECT_EQ(placed[1].silenceSamples, 65536u);
    EXPECT_EQ(placed[2].silenceSamples, 65536u);
    EXPECT_EQ(placed[3].silenceSamples + 2u * 65536u,
              static_cast<std::uint32_t>(std::llround(wanted)));
    for (std::size_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(placed[n].position, 375u);
    }
    // Position 1000 equals the source's frame count, so it becomes UINT64_MAX and not the scaled
    // 750, which could fall short of the last sample if the target came out longer.
    EXPECT_EQ(placed[4].position, UINT64_MAX) << "a mark after the whole sound stays after it";
}

}  // namespace
}  // namespace voxthin
