// A source's structure played out: the pieces of its sound in the order a reader plays
// them, and the exact way's bytes of them read from a voice file.
#include "convert/played_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/joined_samples.h"
#include "convert/played_samples.h"
#include "convert/source_bytes.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = StructureMark::Kind;

// Positions count frames of the sound from its first sample, not bytes of the file.
StructureMark mark(Kind kind, std::uint64_t position, std::uint16_t value = 0) {
    StructureMark made;
    made.kind = kind;
    made.position = position;
    made.value = value;
    return made;
}

// Silence keeps a length and a rate of its own. It takes up no room in the sound, so frames after
// it go on from the same position.
StructureMark silence(std::uint64_t position, std::uint32_t samples, double rate) {
    StructureMark made = mark(Kind::Silence, position);
    made.silenceSamples = samples;
    made.silenceRate = rate;
    return made;
}

// A piece as "S from+frames" for sound, "Z frames" for silence.
std::string pieceText(const PlayedPiece& piece) {
    return piece.kind == PlayedPiece::Kind::Sound
               ? "S" + std::to_string(piece.from) + "+" + std::to_string(piece.frames)
               : "Z" + std::to_string(piece.frames);
}

std::vector<std::string> piecesOf(const PlayedSound& sound) {
    std::vector<std::string> pieces;
    // Only the cursor keeps the place in the sound; the piece is filled anew by each successful
    // call, so it is turned into text before the next one.
    PlayedSound::Cursor cursor(sound);
    PlayedPiece piece;
    while (cursor.next(piece)) {
        pieces.push_back(pieceText(piece));
    }
    return pieces;
}

// `frames` is the length of the sound as stored, `played` its length with repeats and silence. An
// empty `pieces` means that the list is not compared. The counts are of marks in the structure,
// not of times played: a silence in a part played twice counts once. `replayStarts` holds the
// positions of sound the playing comes back to, so parts played once are not in it.
struct PlayCase {
    const char* what;
    std::vector<StructureMark> marks;
    std::uint64_t frames;
    std::vector<std::string> pieces;
    std::uint64_t played;
    std::uint32_t repeats;
    std::uint32_t endless;
    std::uint32_t silences;
    std::uint32_t markers;
    std::uint32_t texts;
    std::vector<std::uint64_t> replayStarts;
};

TEST(PlayedSound, PlaysEachPartAsOftenAsItsCountSaysAndSilenceAsFramesAtTheSoundsRate) {
    // At 8000 frames per second, 4000 frames of silence at 10000 last 0.4 seconds and become 3200.
    // The single frame at 1000000 would be 0.008 of a frame and still counts as one, so that case
    // plays 100 + 3200 + 1 = 3301 frames.
    const double rate = 8000.0;
    // A count of n plays a part n + 1 times: with 3, the case plays 100 + 4 * 1000 + 400 = 4500
    // frames. Parts within parts multiply: two frames, one frame three times and one more make 6,
    // and the outer part plays them twice, 12 in all. An endless repeat is played once but still
    // counted among the repeats.
    const PlayCase cases[] = {
        {"no structure", {}, 1000, {"S0+1000"}, 1000, 0, 0, 0, 0, 0, {}},
        {"no sound", {}, 0, {}, 0, 0, 0, 0, 0, 0, {}},
        {"a count of 3 plays the part 4 times",
         {mark(Kind::RepeatStart, 100, 3), mark(Kind::RepeatEnd, 1100)},
         1500,
         {"S0+100", "S100+1000", "S100+1000", "S100+1000", "S100+1000", "S1100+400"},
         4500,
         1,
         0,
         0,
         0,
         0,
         {100}},
        {"a count of 0 plays it once",
         {mark(Kind::RepeatStart, 0, 0), mark(Kind::RepeatEnd, 10)},
         10,
         {"S0+10"},
         10,
         1,
         0,
         0,
         0,
         0,
         {}},
        {"the largest count plays it 65535 times, without end once",
         {mark(Kind::RepeatStart, 0, 0xFFFE), mark(Kind::RepeatEnd, 1),
          mark(Kind::RepeatStart, 1, EndlessRepeat), mark(Kind::RepeatEnd, 3)},
         3,
         {},
         65535 + 2,
         2,
         1,
         0,
         0,
         0,
         {0}},
        {"markers and texts play as nothing",
         {mark(Kind::Text, 0), mark(Kind::Marker, 40, 7), mark(Kind::Marker, 40, 8),
          mark(Kind::Marker, 100, 9)},
         100,
         {"S0+100"},
         100,
         0,
         0,
         0,
         3,
         1,
         {}},
        {"silence of another rate lasts as long at the sound's",
         {silence(50, 4000, 10000.0), silence(50, 1, 1000000.0)},
         100,
         {"S0+50", "Z3200", "Z1", "S50+50"},
         3301,
         0,
         0,
         2,
         0,
         0,
         {}},
        {"silence in a repeated part is repeated with it",
         {mark(Kind::RepeatStart, 10, 1), silence(10, 5, rate), mark(Kind::RepeatEnd, 20)},
         20,
         {"S0+10", "Z5", "S10+10", "Z5", "S10+10"},
         40,
         1,
         0,
         1,
         0,
         0,
         {10}},
        {"parts within parts multiply",
         {mark(Kind::RepeatStart, 0, 1), mark(Kind::RepeatStart, 2, 2), mark(Kind::RepeatEnd, 3),
          mark(Kind::RepeatEnd, 4)},
         4,
         {"S0+2", "S2+1", "S2+1", "S2+1", "S3+1", "S0+2", "S2+1", "S2+1", "S2+1", "S3+1"},
         12,
         2,
         0,
         0,
         0,
         0,
         {0, 2}},
        {"a part without its end repeats to the end of the sound",
         {mark(Kind::RepeatStart, 6, 1)},
         8,
         {"S0+6", "S6+2", "S6+2"},
         10,
         1,
         0,
         0,
         0,
         0,
         {6}},
        {"an end without a start counts for nothing",
         {mark(Kind::RepeatEnd, 3)},
         8,
         {"S0+8"},
         8,
         0,
         0,
         0,
         0,
         0,
         {}},
        {"a part of nothing plays as nothing",
         {mark(Kind::RepeatStart, 5, 9), mark(Kind::RepeatEnd, 5)},
         8,
         {"S0+8"},
         8,
         1,
         0,
         0,
         0,
         0,
         {}},
        {"a part of silence alone has no sound to come back to",
         {mark(Kind::RepeatStart, 5, 1), silence(5, 3, rate), mark(Kind::RepeatEnd, 5)},
         8,
         {"S0+5", "Z3", "Z3", "S5+3"},
         14,
         1,
         0,
         1,
         0,
         0,
         {}},
        {"marks after the sound stand after it",
         {mark(Kind::Marker, 8, 1), silence(8, 2, rate)},
         8,
         {"S0+8", "Z2"},
         10,
         0,
         0,
         1,
         1,
         0,
         {}},
    };
    for (const PlayCase& each : cases) {
        SCOPED_TRACE(each.what);
        SourceStructure structure;
        structure.marks = each.marks;
        structure.frames = each.frames;
        const PlayedSound sound(structure, rate);
        // The case with 65535 plays gives no list of its pieces; the totals below still check it.
        if (!each.pieces.empty()) {
            EXPECT_EQ(piecesOf(sound), each.pieces);
        }
        // The length is found twice, by walking the pieces and by asking the sound, and the two
        // must agree. A piece of no frames would leave the total right, so it is checked for
        // separately.
        std::uint64_t total = 0;
        PlayedSound::Cursor cursor(sound);
        PlayedPiece piece;
        while (cursor.next(piece)) {
            EXPECT_GT(piece.frames, 0u);
            total += piece.frames;
        }
        EXPECT_EQ(total, each.played);
        EXPECT_EQ(sound.frames(), each.played);
        EXPECT_EQ(sound.played().repeats, each.repeats);
        EXPECT_EQ(sound.played().endlessRepeats, each.endless);
        EXPECT_EQ(sound.played().silences, each.silences);
        EXPECT_EQ(sound.played().leftOut.markers, each.markers);
        EXPECT_EQ(sound.played().leftOut.texts, each.texts);
        EXPECT_EQ(sound.replayStarts(), each.replayStarts);
    }
}

TEST(PlayedSound, CountsFramesBeyondWhatAnyFileHoldsWithoutWrappingAround) {
    // Four parts within each other, each playing 65535 times: 2^64 frames and more.
    SourceStructure structure;
    // 65535 to the fourth power is still just below 2^64; the 1000 frames carry the product past
    // it.
    structure.frames = 1000;
    for (int level = 0; level < 4; ++level) {
        structure.marks.push_back(mark(Kind::RepeatStart, 0, 0xFFFE));
    }
    for (int level = 0; level < 4; ++level) {
        // The ends close the parts from the innermost outwards, so all four cover the same 1000
        // frames.
        structure.marks.push_back(mark(Kind::RepeatEnd, 1000));
    }
    // The count stops at the largest value. Only frames() is asked, as walking that many pieces
    // would not come to an end in any useful time.
    EXPECT_EQ(PlayedSound(structure, 8000.0).frames(), UINT64_MAX);
}

// `to` is not included, and both must lie within the samples.
Bytes slice(const Bytes& samples, std::size_t from, std::size_t to) {
    return Bytes(samples.begin() + static_cast<std::ptrdiff_t>(from),
                 samples.begin() + static_cast<std::ptrdiff_t>(to));
}

// All that the played reader gives of `file` with `structure` (the survey's own where
// none is given), read `piece` bytes at a time; it must fail one byte further.
Bytes readPlayed(const Bytes& file, std::size_t piece, const SourceStructure* structure = nullptr) {
    MemoryByteSource source(file);
    const VocSurvey survey = surveyVocFile(source);
    // The rate comes from the file's own time constant even when the structure is given, because
    // lengths of silence are converted to it.
    const PlayedSound played(structure != nullptr ? *structure : survey.structure,
                             rateFromTimeConstant(survey.sound.timeConstant));
    const std::uint64_t length = playedSourceBytes(survey, played);
    PlayedSampleReader reader(source, survey, played);
    Bytes bytes(length);
    for (std::size_t done = 0; done < length;) {
        // The type is named because the two arguments need not have the same integer type on every
        // platform.
        const std::size_t count = std::min<std::size_t>(piece, length - done);
        if (!reader.read(bytes.data() + done, count)) {
            ADD_FAILURE() << "read failed at " << done;
            // An empty result makes the caller's comparison fail too, with the place of the
            // failure already reported.
            return {};
        }
        done += count;
    }
    std::uint8_t more = 0;
    EXPECT_FALSE(reader.read(&more, 1)) << "a byte after the played sound";
    return bytes;
}

TEST(PlayedSampleReader, GivesTheSoundAsItPlaysReadFromTheBlocksWhereverTheyLie) {
    // 3000 samples of a ramp at 8000 per second in blocks: a part of 700 repeated twice
    // (within it a silence of 40 at 4000 per second, 80 at the sound's rate), a marker
    // and a text, and a second part to the end, of one block and a continuation.
    const Bytes ramp = makeRamp(3000);
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 131, slice(ramp, 0, 500));
    appendRepeatStartBlock(file, 2);
    appendContinuationBlock(file, slice(ramp, 500, 900));
    // Time constant 6 stands for 1000000 / 250 = 4000 samples per second and 131 for 1000000 / 125
    // = 8000, so 40 samples of silence become 80.
    appendSilenceBlock(file, 40, 6);
    appendMarkerBlock(file, 1);
    appendSoundBlock(file, 131, slice(ramp, 900, 1200));
    appendRepeatEndBlock(file);
    appendTextBlock(file, "between the parts");
    appendSoundBlock(file, 131, slice(ramp, 1200, 2000));
    appendRepeatStartBlock(file, 1);
    appendSoundBlock(file, 131, slice(ramp, 2000, 2500));
    appendContinuationBlock(file, slice(ramp, 2500, 3000));
    appendRepeatEndBlock(file);
    appendTerminator(file);

    Bytes part = slice(ramp, 500, 900);
    // 128 is the middle of the range of unsigned 8-bit samples, which is silence.
    part.insert(part.end(), 80, 128);
    part.insert(part.end(), ramp.begin() + 900, ramp.begin() + 1200);
    Bytes expected = slice(ramp, 0, 500);
    // A count of 2 means three plays of 400 + 80 + 300 = 780 bytes. With 500 before, 800 between
    // and the last 1000 played twice, the sound has 5640 bytes, and the terminator makes 5641.
    for (int play = 0; play < 3; ++play) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    expected.insert(expected.end(), ramp.begin() + 1200, ramp.begin() + 2000);
    for (int play = 0; play < 2; ++play) {
        expected.insert(expected.end(), ramp.begin() + 2000, ramp.end());
    }
    expected.push_back(TerminatorBlockType);  // the exact way's last byte, as ever
    // The sizes go from single bytes to a read larger than the whole sound, which has to come
    // complete from one call.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(readPlayed(file, piece), expected);
    }
}

TEST(PlayedSampleReader, GivesWhatTheJoinedReaderGivesWhereThereIsNothingToPlayOut) {
    const Bytes ramp = makeRamp(9000);
    // The first file has one sound block and is read whole, the second is split into blocks of
    // 1000 and goes through the joined reader.
    for (const Bytes& file : {makeVocFile(211, ramp), makeMultiBlockVocFile(211, ramp, 1000)}) {
        MemoryByteSource source(file);
        const VocSurvey survey = surveyVocFile(source);
        JoinedSampleReader joined(source, survey);
        SourceBytesReader straight(source, VocPrefixSize);
        Bytes expected(exactSourceBytes(survey));
        // The two readers are different classes, so one is cast to their common base to give both
        // branches of the choice one type.
        ASSERT_TRUE(
            (survey.layout == VocLayout::WholeFile ? static_cast<SampleReader&>(straight) : joined)
                .read(expected.data(), expected.size()));
        // A file read whole has no structure; its sound ends where its block does.
        SourceStructure none = survey.structure;
        if (survey.layout == VocLayout::WholeFile) {
            // The end is an offset in the file, so the prefix is taken off to count frames from
            // the first sample.
            none.frames = survey.wholeFile.filteredEnd - VocPrefixSize;
        }
        EXPECT_EQ(readPlayed(file, 4096, &none), expected);
    }
}

TEST(PlayedSampleReader, PlaysALoopGivenForAFileReadWholeAndKeepsWhatFollowsItsSound) {
    // A single-block file whose sound block ends before the file does: the bytes after
    // it are the exact way's samples too, after the played sound.
    const Bytes ramp = makeRamp(2000);
    Bytes file = makeVocFile(211, ramp);
    file.insert(file.end(), {7, 8, 9});
    MemoryByteSource source(file);
    // The bytes after the terminator must not change how the file is read, or the rest of the test
    // would exercise the other way.
    ASSERT_EQ(surveyVocFile(source).layout, VocLayout::WholeFile);
    SourceStructure loop;
    loop.frames = 2000;  // the sound up to its terminator
    // Frames 100 to 299 are played once more.
    loop.marks = {mark(Kind::RepeatStart, 100, 1), mark(Kind::RepeatEnd, 300)};
    // The first 300 samples are followed by a return to sample 100 and then the rest: 300 + 1900
    // bytes of sound. The terminator and the three bytes behind it come once at the end, 2204 in
    // all, as they lie outside the repeated part.
    Bytes expected = slice(ramp, 0, 300);
    expected.insert(expected.end(), ramp.begin() + 100, ramp.end());
    expected.insert(expected.end(), {TerminatorBlockType, 7, 8, 9});
    EXPECT_EQ(readPlayed(file, 333, &loop), expected);
}

}  // namespace
}  // namespace voxthin
