// The filter's source of a sound played out: the frames of the source that it wraps in
// the order they play, a part played again read again from where it began, whatever the
// decoder's state there (packed sound is one stream from its first block to its last).
#include "sound/played_sound_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "read_whole_source.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes byteRange(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// `samples` of `frames` frames of `channels` values each, from frame `from`.
std::vector<float> framesOf(const std::vector<float>& samples, unsigned channels, std::size_t from,
                            std::size_t frames) {
    return std::vector<float>(
        samples.begin() + static_cast<std::ptrdiff_t>(from * channels),
        samples.begin() + static_cast<std::ptrdiff_t>((from + frames) * channels));
}

// Every sample that `sound` gives, `capacity` frames of its channels at a time.
std::vector<float> readFrames(SoundSource& sound, std::size_t capacity) {
    std::vector<float> all;
    std::vector<float> buffer(capacity * sound.channelsGiven());
    std::size_t count = 0;
    while (sound.read(buffer.data(), capacity, count) == SoundSource::Step::Samples) {
        all.insert(all.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(count * sound.channelsGiven()));
    }
    EXPECT_FALSE(sound.failure().failed());
    return all;
}

void append(std::vector<float>& to, const std::vector<float>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(PlayedSoundSource, GivesThePartsAsTheyPlayWithTheDecodersStateWhereEachBegan) {
    // 4-bit ADPCM: one byte a reference sample, then two samples a byte.
    const Bytes packed = makeTestTone(3001, 29);
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 131, byteRange(packed, 0, 501), 1);  // 1 + 1000 samples
    appendRepeatStartBlock(file, 2);
    appendContinuationBlock(file, byteRange(packed, 501, 1001));  // 1000 samples
    appendSilenceBlock(file, 100, 6);                             // 200 at 8000 Hz
    appendRepeatEndBlock(file);
    appendMarkerBlock(file, 1);
    appendContinuationBlock(file, byteRange(packed, 1001, 3001));  // 4000 samples
    appendTerminator(file);

    MemoryByteSource bytes(file);
    testing::SurveyedSound plain(bytes);
    ASSERT_NE(plain.sound, nullptr);
    const std::vector<float> all = testing::readAll(*plain.sound, 4096);
    ASSERT_EQ(all.size(), 6001u);
    std::vector<float> expected = framesOf(all, 1, 0, 1001);
    for (int play = 0; play < 3; ++play) {
        append(expected, framesOf(all, 1, 1001, 1000));
        append(expected, std::vector<float>(200, 0.0f));
    }
    append(expected, framesOf(all, 1, 2001, 4000));

    testing::SurveyedSound wrapped(bytes);
    const PlayedSound played(wrapped.survey.structure, wrapped.sound->rate());
    PlayedSoundSource source(std::move(wrapped.sound), played, file.size());
    EXPECT_EQ(source.sampleCount(), expected.size());
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        testing::SurveyedSound again(bytes);
        PlayedSoundSource each(std::move(again.sound), played, file.size());
        EXPECT_EQ(testing::readAll(each, piece), expected);
        EXPECT_EQ(each.soundFramesRead(), 6001u);
        EXPECT_EQ(each.bytesRead(), file.size());
    }
}

TEST(PlayedSoundSource, KeepsTheChannelsOfTheSourceItWraps) {
    // 16-bit stereo: a part of 300 frames played twice.
    Bytes data;
    for (int value = 0; value < 2 * 900; ++value) {
        data.push_back(static_cast<std::uint8_t>(value * 7));
        data.push_back(static_cast<std::uint8_t>(value));
    }
    Bytes file = makeVocHeader();
    appendNewSoundBlock(file, 16000, 16, 2, 4, byteRange(data, 0, 4 * 300));
    appendRepeatStartBlock(file, 1);
    appendNewSoundBlock(file, 16000, 16, 2, 4, byteRange(data, 4 * 300, 4 * 600));
    appendRepeatEndBlock(file);
    appendNewSoundBlock(file, 16000, 16, 2, 4, byteRange(data, 4 * 600, 4 * 900));
    appendTerminator(file);

    MemoryByteSource bytes(file);
    testing::SurveyedSound plain(bytes);
    ASSERT_NE(plain.sound, nullptr);
    plain.sound->keepChannels();
    const std::vector<float> all = readFrames(*plain.sound, 64);
    ASSERT_EQ(all.size(), 2u * 900);
    std::vector<float> expected = framesOf(all, 2, 0, 600);
    append(expected, framesOf(all, 2, 300, 600));

    testing::SurveyedSound wrapped(bytes);
    wrapped.sound->keepChannels();
    const PlayedSound played(wrapped.survey.structure, wrapped.sound->rate());
    PlayedSoundSource source(std::move(wrapped.sound), played, file.size());
    EXPECT_EQ(source.channelsGiven(), 2u);
    EXPECT_EQ(readFrames(source, 101), expected);
}

}  // namespace
}  // namespace voxthin
