// The readers of a source's sound: what each kind of block or file gives as mono samples.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <thread>

#include "read_whole_source.h"
#include "sound/open_sound_source.h"
#include "sound/sndfile_source.h"
#include "sound/voc_sound_source.h"
#include "temp_dir.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::readAll;

// Low byte first, as VOC sound blocks hold 16-bit samples. Negative values come out in two's
// complement: -32768 gives 0x00 0x80.
Bytes signed16(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

// A mono sample is half the sum of left and right, over 32768: (16384 + 0) / 2 / 32768 = 0.25,
// while two channels at -32768 give exactly -1. The count of 4 holds only if the frame cut between
// the blocks is put together again across the marker.
TEST(VocSoundSource, MixesSixteenBitStereoAtHalfLevelAcrossContinuationBlocks) {
    // Frames (left, right): (16384, 0), (-32768, -32768), (32767, -32767), (8192, 8192).
    const Bytes data = signed16({16384, 0, -32768, -32768, 32767, -32767, 8192, 8192});
    Bytes file = makeVocHeader();
    // The second frame is split after its third byte.
    appendNewSoundBlock(file, 44100, 16, 2, 4, Bytes(data.begin(), data.begin() + 7));
    appendMarkerBlock(file, 3);
    // The 16 bytes are divided 7 and 9, so the cut falls within the second frame's right sample:
    // its low byte ends one block and its high byte begins the next.
    appendContinuationBlock(file, Bytes(data.begin() + 7, data.end()));
    appendTerminator(file);
    MemoryByteSource bytes(file);
    testing::SurveyedSound opened(bytes);
    ASSERT_NE(opened.sound, nullptr);
    SoundSource& sound = *opened.sound;
    EXPECT_EQ(sound.rate(), 44100.0);
    EXPECT_EQ(sound.sampleCount(), 4u);
    const std::vector<float> expected = {0.25f, -1.0f, 0.5f * (32767.0f - 32767.0f) / 32768.0f,
                                         0.25f};
    EXPECT_EQ(readAll(sound), expected);
}

TEST(VocSoundSource, TakesRateAndChannelsOfAnExtendedBlockAndLeavesSilenceToTheStructure) {
    Bytes file = makeVocHeader();
    appendExtendedBlock(file, 22050.0, 2);
    // Three stereo frames of unsigned bytes centred on 128: 192 and 64 stand for +0.5 and -0.5,
    // 128 and 0 for 0 and -1.
    appendSoundBlock(file, 0, {192, 64, 255, 255, 128, 0});  // its own settings count for nothing
    appendSilenceBlock(file, 100, 166);
    appendTextBlock(file, "the end");
    appendSoundBlock(file, 0, {128, 128});  // the extended block counted for the first only
    appendTerminator(file);
    MemoryByteSource bytes(file);
    testing::SurveyedSound opened(bytes);
    // The second sound block is mono at 3906.25 (time constant 0): a change of rate.
    EXPECT_EQ(opened.failure.problem, SoundProblem::RateChanges);
    // Nine bytes go from the end: the terminator's one and the last sound block's eight, which are
    // four of type and size, two of settings and two of samples. What is left has a single rate.
    file.resize(file.size() - 9);
    appendTerminator(file);
    MemoryByteSource first(file);
    testing::SurveyedSound stereo(first);
    ASSERT_NE(stereo.sound, nullptr);
    // The block holds the rate as a whole-numbered time constant, from 256000000 / (2 * 22050) =
    // 5804.99, so the rate read back is only close to the one given.
    EXPECT_NEAR(stereo.sound->rate(), 22050.0, 22050.0 * 1e-3);
    const std::vector<float> samples = readAll(*stereo.sound, 64);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], 0.0f);  // (+0.5 - 0.5) / 2
    EXPECT_EQ(samples[1], 127.0f / 128.0f);
    EXPECT_EQ(samples[2], -0.5f);
    // The silence stands after the third frame, a block of its own in the target.
    ASSERT_EQ(stereo.survey.structure.marks.size(), 2u);
    EXPECT_EQ(stereo.survey.structure.marks[0].kind, StructureMark::Kind::Silence);
    EXPECT_EQ(stereo.survey.structure.marks[0].position, 3u);
}

TEST(VocSoundSource, RefusesWhatItCannotConvertNamingTheBlock) {
    // The first block begins at offset 26.
    const struct {
        const char* what;
        std::function<void(Bytes&)> blocks;
        SoundProblem problem;
        // -1, with an offset of 0, where no single block can be named.
        int blockType;
        // Counted from the start of the file. The rate change stands at 52 because the new sound
        // block before it takes 4 bytes of type and size, 12 of settings and 10 of samples: 26 +
        // 26.
        std::uint64_t offset;
    } cases[] = {
        {"3 channels", [](Bytes& f) { appendNewSoundBlock(f, 8000, 8, 3, 0, Bytes(9, 1)); },
         SoundProblem::ChannelCount, 9, 26},
        {"rate change",
         [](Bytes& f) {
             appendNewSoundBlock(f, 22222, 8, 1, 0, Bytes(10, 1));
             // A time constant of 162 means 1000000 / (256 - 162), about 10638 Hz, against 22222
             // before. The failure names this second block, where the rate departs from the first.
             appendSoundBlock(f, 162, Bytes(10, 1));
         },
         SoundProblem::RateChanges, 1, 52},
        {"a continuation first", [](Bytes& f) { appendContinuationBlock(f, Bytes(10, 1)); },
         SoundProblem::ContinuationFirst, 2, 26},
        {"an unknown type", [](Bytes& f) { appendBlock(f, 12, Bytes(4, 0)); },
         SoundProblem::UnknownBlockType, 12, 26},
        {"no sound", [](Bytes& f) { appendMarkerBlock(f, 1); }, SoundProblem::NoSound, -1, 0},
        {"a rate of 4 MHz", [](Bytes& f) { appendNewSoundBlock(f, 4000000, 8, 1, 0, Bytes(9, 1)); },
         SoundProblem::RateNotConverted, 9, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeVocHeader();
        c.blocks(file);
        appendTerminator(file);
        MemoryByteSource bytes(file);
        testing::SurveyedSound opened(bytes);
        EXPECT_EQ(opened.sound, nullptr);
        EXPECT_EQ(opened.failure.reason, FailureReason::SoundRefused);
        EXPECT_EQ(opened.failure.problem, c.problem);
        EXPECT_EQ(opened.failure.blockType, c.blockType);
        EXPECT_EQ(opened.failure.offset, c.offset);
    }
}

TEST(SndfileSoundSource, ReadsAWavFromMemoryAndMixesStereoAtHalfLevel) {
    testing::TempDir dir;
    SF_INFO info{};
    info.samplerate = 32000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(dir.file("s.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    // Left and right in turn. These values and their half sums are exact in binary floating point,
    // so the samples read can be compared for equality.
    const float frames[] = {1.0f, 0.0f, -0.5f, -0.5f, 0.25f, 0.75f};
    ASSERT_EQ(sf_writef_float(out, frames, 3), 3);
    // Closing completes the WAV header, so it has to come before the file is read back.
    ASSERT_EQ(sf_close(out), 0);

    const Bytes file = testing::readBytes(dir.file("s.wav"));
    MemoryByteSource bytes(file);
    testing::SurveyedSound opened(bytes);
    ASSERT_NE(opened.sound, nullptr);
    auto& sound = opened.sound;
    EXPECT_EQ(sound->rate(), 32000.0);
    EXPECT_EQ(sound->sampleCount(), 3u);
    EXPECT_EQ(sound->layout().format, SoundFileFormat::Wav);
    EXPECT_EQ(readAll(*sound, 2), (std::vector<float>{0.5f, -0.5f, 0.5f}));
}

// libsndfile words a refused open in one error of the whole process: sources refused in
// several threads at once must each keep the words of their own file.
TEST(SndfileSoundSource, RefusalsInThreadsAtOnceKeepTheWordsOfTheirOwnFile) {
    const Bytes unknown(200, 'x');
    Bytes cutVoc = makeVocFile(211, Bytes(10, 0x80));
    cutVoc.resize(20);
    const std::vector<Bytes> files = {unknown, cutVoc};
    // An empty string means that the file opened. The words are returned as a string of their own,
    // since the source goes when the call ends.
    auto refusalOf = [](const Bytes& file) {
        MemoryByteSource bytes(file);
        SndfileSoundSource source(bytes);
        return source.open() ? std::string() : source.failure().detail;
    };
    const std::vector<std::string> expected = {refusalOf(files[0]), refusalOf(files[1])};
    // Were both files refused in the same words, a mix-up between threads could not be seen.
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_FALSE(expected[0].empty());

    constexpr int threadCount = 4;
    constexpr int opensEach = 400;
    std::vector<int> wrong(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is copied because the loop goes on changing it; the rest is shared by reference, and
        // each thread adds only to its own element of `wrong`.
        threads.emplace_back([&, t] {
            for (int n = 0; n < opensEach; ++n) {
                // Odd and even threads begin with different files and then alternate, so that
                // unlike refusals meet: thread 0 takes files 0, 1, 0 and thread 1 takes 1, 0, 1.
                const std::size_t kind = static_cast<std::size_t>((n + t) % 2);
                wrong[static_cast<std::size_t>(t)] += refusalOf(files[kind]) != expected[kind];
            }
        });
    }
    // The counts may be read only after the joins, and a std::thread destroyed while still
    // joinable ends the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(threadCount, 0));
}

}  // namespace
}  // namespace voxthin
