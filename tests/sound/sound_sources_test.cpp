// The readers of a source's sound: what each kind of block or file gives as mono samples.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <thread>

#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "read_whole_source.h"
#include "sound/open_sound_source.h"
#include "sound/sndfile_source.h"
#include "sound/voc_sound_source.h"
#include "temp_dir.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::readAll;

Bytes signed16(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

TEST(VocSoundSource, MixesSixteenBitStereoAtHalfLevelAcrossContinuationBlocks) {
    // Frames (left, right): (16384, 0), (-32768, -32768), (32767, -32767), (8192, 8192).
    const Bytes data = signed16({16384, 0, -32768, -32768, 32767, -32767, 8192, 8192});
    Bytes file = makeVocHeader();
    // The second frame is split after its third byte.
    appendNewSoundBlock(file, 44100, 16, 2, 4, Bytes(data.begin(), data.begin() + 7));
    appendMarkerBlock(file, 3);
    appendContinuationBlock(file, Bytes(data.begin() + 7, data.end()));
    appendTerminator(file);
    MemoryByteSource bytes(file);
    VocSoundSource sound(bytes);
    ASSERT_TRUE(sound.open()) << sound.failure().detail;
    EXPECT_EQ(sound.rate(), 44100.0);
    EXPECT_EQ(sound.sampleCount(), 4u);
    const std::vector<float> expected = {0.25f, -1.0f, 0.5f * (32767.0f - 32767.0f) / 32768.0f,
                                         0.25f};
    EXPECT_EQ(readAll(sound), expected);
}

TEST(VocSoundSource, TakesRateAndChannelsOfAnExtendedBlockAndSilenceAtItsLength) {
    Bytes file = makeVocHeader();
    appendExtendedBlock(file, 22050.0, 2);
    appendSoundBlock(file, 0, {192, 64, 255, 255, 128, 0});  // its own settings count for nothing
    // 100 samples of silence at 11111.111 (time constant 166): 198 at the sound's 22050.
    appendSilenceBlock(file, 100, 166);
    appendTextBlock(file, "the end");
    appendTerminator(file);
    MemoryByteSource bytes(file);
    VocSoundSource sound(bytes);
    ASSERT_TRUE(sound.open()) << sound.failure().detail;
    EXPECT_NEAR(sound.rate(), 22050.0, 22050.0 * 1e-3);
    const std::vector<float> samples = readAll(sound, 64);
    ASSERT_EQ(samples.size(), 3u + 198u);
    EXPECT_EQ(samples[0], 0.0f);  // (+0.5 - 0.5) / 2
    EXPECT_EQ(samples[1], 127.0f / 128.0f);
    EXPECT_EQ(samples[2], -0.5f);
    for (std::size_t n = 3; n < samples.size(); ++n) {
        ASSERT_EQ(samples[n], 0.0f);
    }
}

TEST(VocSoundSource, RefusesWhatItCannotConvertNamingTheBlock) {
    const struct {
        const char* what;
        std::function<void(Bytes&)> blocks;
        const char* refusal;
    } cases[] = {
        {"3 channels", [](Bytes& f) { appendNewSoundBlock(f, 8000, 8, 3, 0, Bytes(9, 1)); },
         "3 channels"},
        {"rate change",
         [](Bytes& f) {
             appendSoundBlock(f, 211, Bytes(10, 1));
             appendSoundBlock(f, 162, Bytes(10, 1));
         },
         "block type 1 (sound data) at offset 42: changes the rate"},
        {"a continuation first", [](Bytes& f) { appendContinuationBlock(f, Bytes(10, 1)); },
         "continues no sound block"},
        {"an unknown type", [](Bytes& f) { appendBlock(f, 12, Bytes(4, 0)); },
         "not a block type of voice files"},
        {"no sound", [](Bytes& f) { appendMarkerBlock(f, 1); }, "holds no sound block"},
        {"a rate of 4 MHz", [](Bytes& f) { appendNewSoundBlock(f, 4000000, 8, 1, 0, Bytes(9, 1)); },
         "rates from 1000 to 768000 are converted"},
        {"silence of days",
         [](Bytes& f) {
             // Each silence of 65536 samples at 3906.25 stands for 12.9 million at 768000.
             appendNewSoundBlock(f, 768000, 8, 1, 0, Bytes(9, 1));
             for (int n = 0; n < 170; ++n) {
                 appendSilenceBlock(f, 65536, 0);
             }
         },
         "fewer than 2^31 are converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeVocHeader();
        c.blocks(file);
        appendTerminator(file);
        MemoryByteSource bytes(file);
        Failure failure;
        EXPECT_EQ(openSoundSource(bytes, failure), nullptr);
        EXPECT_EQ(failure.reason, FailureReason::SoundRefused);
        EXPECT_NE(failure.detail.find(c.refusal), std::string::npos) << failure.detail;
        EXPECT_EQ(failure.detail.find('\n'), std::string::npos);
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
    const float frames[] = {1.0f, 0.0f, -0.5f, -0.5f, 0.25f, 0.75f};
    ASSERT_EQ(sf_writef_float(out, frames, 3), 3);
    ASSERT_EQ(sf_close(out), 0);

    const Bytes file = testing::readBytes(dir.file("s.wav"));
    MemoryByteSource bytes(file);
    Failure failure;
    auto sound = openSoundSource(bytes, failure);
    ASSERT_NE(sound, nullptr) << failure.detail;
    EXPECT_EQ(sound->rate(), 32000.0);
    EXPECT_EQ(sound->sampleCount(), 3u);
    EXPECT_NE(sound->description().find("WAV"), std::string::npos);
    EXPECT_EQ(readAll(*sound, 2), (std::vector<float>{0.5f, -0.5f, 0.5f}));
}

// libsndfile words a refused open in one error of the whole process: sources refused in
// several threads at once must each keep the words of their own file.
TEST(SndfileSoundSource, RefusalsInThreadsAtOnceKeepTheWordsOfTheirOwnFile) {
    const Bytes unknown(200, 'x');
    Bytes cutVoc = makeVocFile(211, Bytes(10, 0x80));
    cutVoc.resize(20);
    const std::vector<Bytes> files = {unknown, cutVoc};
    auto refusalOf = [](const Bytes& file) {
        MemoryByteSource bytes(file);
        SndfileSoundSource source(bytes);
        return source.open() ? std::string() : source.failure().detail;
    };
    const std::vector<std::string> expected = {refusalOf(files[0]), refusalOf(files[1])};
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_FALSE(expected[0].empty());

    constexpr int threadCount = 4;
    constexpr int opensEach = 400;
    std::vector<int> wrong(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < opensEach; ++n) {
                const std::size_t kind = static_cast<std::size_t>((n + t) % 2);
                wrong[static_cast<std::size_t>(t)] += refusalOf(files[kind]) != expected[kind];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(threadCount, 0));
}

}  // namespace
}  // namespace voxthin
