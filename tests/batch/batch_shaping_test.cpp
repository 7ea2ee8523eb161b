// --remove-dc and --fade from the command line to the target's bytes: sources with a DC
// offset come out centred on silence, as libsndfile reads the targets, and keep it
// without the option; loud edges of the sound and of the stretches that a marker divides
// are faded in and out over a raised cosine of the length given; quiet edges are left
// byte for byte as they are.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

// Of a sound of `frames` frames, frame n of a sine of `periods` whole periods over the
// whole sound, so that the sine adds nothing to the mean of the sound or of its target.
double sine(std::size_t n, std::size_t frames, double periods) {
    return std::sin(2.0 * M_PI * periods * static_cast<double>(n) / static_cast<double>(frames));
}

Bytes unsignedSamples(std::size_t frames, const std::vector<double>& means, double swing) {
    Bytes samples;
    for (std::size_t n = 0; n < frames; ++n) {
        for (const double mean : means) {
            samples.push_back(
                static_cast<std::uint8_t>(std::lround(mean + swing * sine(n, frames, 50))));
        }
    }
    return samples;
}

Bytes signed16Samples(std::size_t frames, const std::vector<double>& means, double swing) {
    Bytes samples;
    for (std::size_t n = 0; n < frames; ++n) {
        for (const double mean : means) {
            const auto value =
                static_cast<std::int16_t>(std::lround(mean + swing * sine(n, frames, 50)));
            samples.push_back(static_cast<std::uint8_t>(value & 0xFF));
            samples.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        }
    }
    return samples;
}

Bytes newFormatFile(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels,
                    const Bytes& data) {
    Bytes file = makeVocHeader();
    appendNewSoundBlock(file, rate, bits, channels, bits == 16 ? 4 : 0, data);
    appendTerminator(file);
    return file;
}

// A target as libsndfile reads it: its frames, full scale at 1, and its cue points' frames.
struct ReadTarget {
    int channels = 0;
    int rate = 0;
    std::vector<double> frames;
    std::vector<std::uint64_t> cues;
    // Channel `channel` of frame `n`, in levels of `bits` from silence.
    double level(std::size_t n, int channel, unsigned bits) const {
        return frames[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] *
               (bits == 8 ? 128.0 : 32768.0);
    }
    std::size_t length() const { return frames.size() / static_cast<std::size_t>(channels); }
    double meanLevel(int channel, unsigned bits) const {
        double sum = 0.0;
        for (std::size_t n = 0; n < length(); ++n) {
            sum += level(n, channel, bits);
        }
        return sum / static_cast<double>(length());
    }
};

ReadTarget readTarget(const std::string& path) {
    ReadTarget read;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return read;
    }
    read.channels = info.channels;
    read.rate = info.samplerate;
    read.frames.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_double(file, read.frames.data(), info.frames), info.frames);
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
        for (std::uint32_t n = 0; n < cues.cue_count; ++n) {
            read.cues.push_back(cues.cue_points[n].sample_offset);
        }
    }
    sf_close(file);
    return read;
}

// The samples of each sound block of a voice file of 8-bit sound blocks, with their
// continuation blocks, in order.
std::vector<Bytes> soundBlocksOf(const Bytes& file) {
    std::vector<Bytes> blocks;
    std::size_t at = VocHeaderSize;
    while (at + BlockHeaderSize <= file.size() && file[at] != TerminatorBlockType) {
        const std::size_t body = at + BlockHeaderSize;
        const std::size_t end = body + readLength24(&file[at + 1]);
        if (end > file.size()) {
            ADD_FAILURE() << "a block runs past the end";
            break;
        }
        if (file[at] == SoundDataBlockType) {
            blocks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(body + 2),
                                file.begin() + static_cast<std::ptrdiff_t>(end));
        } else if (file[at] == SoundContinuationBlockType && !blocks.empty()) {
            blocks.back().insert(blocks.back().end(),
                                 file.begin() + static_cast<std::ptrdiff_t>(body),
                                 file.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return blocks;
}

class BatchShaping : public ::testing::Test {
  protected:
    // Runs the converter on the command line `words` (file names under the test's
    // directory); the exit status.
    int run(Words words) {
        for (std::string& word : words) {
            if (word.find('.') != std::string::npos && word[0] != '-') {
                word = dir_.file(word);
            }
        }
        const ParsedBatchArguments parsed = parseBatchArguments(words);
        EXPECT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        const int status = runBatch(parsed.options, environment);
        messages_ = testing::takeText(environment.messages);
        (void)testing::takeText(environment.report);
        return status;
    }
    Bytes bytesOf(const std::string& name) const { return testing::readBytes(dir_.file(name)); }

    testing::TempDir dir_;
    std::string messages_;
};

// Each source has an offset of its own in each channel; at either rate, and through a
// copy at the source's own, --remove-dc centres each channel of the target on silence
// within a level of its bits, and without it the target's mean keeps the offset.
TEST_F(BatchShaping, TakesOutTheOffsetOfEachChannel) {
    struct OffsetSource {
        const char* what;
        std::string name;
        std::function<void(const std::string&)> write;
        std::vector<double> offsets;  // of each channel, in levels of the target's bits
        Words options;                // what the target is
        std::string target;
        unsigned bits;  // of the target
    };
    constexpr std::size_t Frames = 22050;
    const OffsetSource sources[] = {
        {"8-bit voice file, mean 150",
         "up.voc",
         [&](const std::string& path) {
             testing::writeBytes(path, makeVocFile(211, unsignedSamples(Frames, {150.0}, 60.0)));
         },
         {22.0},
         {},
         "out.voc",
         8},
        {"8-bit voice file, mean 100",
         "down.voc",
         [&](const std::string& path) {
             testing::writeBytes(path, makeVocFile(211, unsignedSamples(Frames, {100.0}, 60.0)));
         },
         {-28.0},
         {},
         "out.voc",
         8},
        {"16-bit voice file into 16 bits",
         "wide.voc",
         [&](const std::string& path) {
             testing::writeBytes(
                 path, newFormatFile(22050, 16, 1, signed16Samples(Frames, {3000.0}, 9000.0)));
         },
         {3000.0},
         {},
         "out.wav",
         16},
        {"stereo voice file, its own offset in each channel",
         "stereo.voc",
         [&](const std::string& path) {
             testing::writeBytes(
                 path, newFormatFile(22050, 8, 2, unsignedSamples(Frames, {150.0, 110.0}, 40.0)));
         },
         {22.0, -18.0},
         {"--channels=2"},
         "out.voc",
         8},
        {"stereo WAV file written by libsndfile",
         "stereo.wav",
         [&](const std::string& path) {
             std::vector<short> frames;
             for (std::size_t n = 0; n < 2 * Frames; ++n) {
                 frames.push_back(
                     static_cast<short>(std::lround(3277.0 + 8000.0 * sine(n, 2 * Frames, 50))));
                 frames.push_back(
                     static_cast<short>(std::lround(-1638.0 + 8000.0 * sine(n, 2 * Frames, 70))));
             }
             SF_INFO info{};
             info.samplerate = 44100;
             info.channels = 2;
             info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
             SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
             ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
             EXPECT_EQ(sf_writef_short(file, frames.data(), 2 * Frames), 2 * Frames);
             sf_close(file);
         },
         {3277.0, -1638.0},
         {},
         "out.wav",
         16},
    };
    for (const OffsetSource& source : sources) {
        SCOPED_TRACE(source.what);
        source.write(dir_.file(source.name));
        const std::string& target = source.target;
        for (const Words& rate : {Words{"-r", "8000"}, Words{"-r", "11025"}, Words{}}) {
            for (const bool remove : {true, false}) {
                SCOPED_TRACE(::testing::PrintToString(rate) + (remove ? " --remove-dc" : ""));
                Words words = rate;
                words.insert(words.end(), source.options.begin(), source.options.end());
                if (remove) {
                    words.push_back("--remove-dc");
                }
                words.push_back(source.name);
                words.push_back(target);
                ASSERT_EQ(run(words), 0) << messages_;
                const ReadTarget read = readTarget(dir_.file(target));
                ASSERT_EQ(read.channels, static_cast<int>(source.offsets.size()));
                ASSERT_GT(read.length(), 1000u);
                for (std::size_t channel = 0; channel < source.offsets.size(); ++channel) {
                    const double expected = remove ? 0.0 : source.offsets[channel];
                    EXPECT_NEAR(read.meanLevel(static_cast<int>(channel), source.bits), expected,
                                1.0)
                        << "channel " << channel;
                }
            }
        }
    }
}

// Where the sound starts and ends loud (a DC offset, here of 50 levels, which --remove-dc
// is not asked to take out), the first and last samples are silence, and the level rises
// and falls over the fade's length: half way at half of it, as the raised cosine gives.
// Into 8 and 16 bits alike, rounded so that silence is the one value.
TEST_F(BatchShaping, FadesLoudEdgesInAndOut) {
    testing::writeBytes(dir_.file("loud.voc"), makeVocFile(211, Bytes(11111, 178)));
    for (const unsigned bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        const std::string target = bits == 8 ? "out.voc" : "out.wav";
        ASSERT_EQ(run({"-r", "11000", "--quality=high", "--no-dither", "loud.voc", target}), 0)
            << messages_;
        const ReadTarget plain = readTarget(dir_.file(target));
        ASSERT_EQ(run({"-r", "11000", "--no-dither", "--fade=10", "loud.voc", target}), 0)
            << messages_;
        const ReadTarget faded = readTarget(dir_.file(target));
        ASSERT_EQ(faded.length(), plain.length());
        const std::size_t last = faded.length() - 1;
        const double full = bits == 8 ? 50.0 : 50.0 * 256.0;
        // Without the fade the edges are loud, which is what the fade is for.
        EXPECT_GT(plain.level(0, 0, bits), full / 4);
        EXPECT_GT(plain.level(last, 0, bits), full / 4);
        EXPECT_EQ(faded.level(0, 0, bits), 0.0);
        EXPECT_EQ(faded.level(last, 0, bits), 0.0);
        // 10 ms at 10638.298 samples per second.
        const std::size_t fade = 106;
        for (const std::size_t n : {fade / 2, last - fade / 2}) {
            EXPECT_NEAR(faded.level(n, 0, bits), full / 2, full / 10) << "frame " << n;
        }
        for (const std::size_t n : {fade + 10, last - fade - 10, last / 2}) {
            EXPECT_EQ(faded.level(n, 0, bits), plain.level(n, 0, bits)) << "frame " << n;
        }
    }
}

// A sound that starts and ends at silence gets the very bytes it gets without --fade,
// dither and all.
TEST_F(BatchShaping, LeavesQuietEdgesAsTheyAre) {
    Bytes samples(300, 128);
    const Bytes tone = makeTestTone(10000, 40, 100);
    samples.insert(samples.end(), tone.begin(), tone.end());
    samples.insert(samples.end(), 300, 128);
    testing::writeBytes(dir_.file("quiet.voc"), makeVocFile(211, samples));
    ASSERT_EQ(run({"-r", "11000", "--quality=high", "quiet.voc", "plain.voc"}), 0) << messages_;
    ASSERT_EQ(run({"-r", "11000", "--fade=20", "quiet.voc", "faded.voc"}), 0) << messages_;
    EXPECT_EQ(bytesOf("faded.voc"), bytesOf("plain.voc"));
}

// A marker in the middle of a loud sound divides it: the stretches on either side fade
// out and in at it as at the sound's ends, in a voice file's sound blocks and around a
// WAV file's cue point alike. DC taken out first leaves the fades the sound's own level.
TEST_F(BatchShaping, FadesAtTheEdgesThatAMarkerMakes) {
    Bytes file = makeVocHeader();
    const Bytes loud(5555, 178);
    appendSoundBlock(file, 211, loud);
    appendMarkerBlock(file, 7);
    appendSoundBlock(file, 211, loud);
    appendTerminator(file);
    testing::writeBytes(dir_.file("marked.voc"), file);
    // 10 ms at 10638.298 samples per second.
    const std::size_t fade = 106;

    ASSERT_EQ(run({"-r", "11000", "--no-dither", "--fade=10", "marked.voc", "out.voc"}), 0)
        << messages_;
    const std::vector<Bytes> blocks = soundBlocksOf(bytesOf("out.voc"));
    ASSERT_EQ(blocks.size(), 2u);
    for (const Bytes& block : blocks) {
        ASSERT_GT(block.size(), 4 * fade);
        EXPECT_EQ(block.front(), 128);
        EXPECT_EQ(block.back(), 128);
        for (const std::size_t n : {fade / 2, block.size() - 1 - fade / 2}) {
            EXPECT_NEAR(block[n], 128 + 25, 5) << "sample " << n;
        }
        EXPECT_NEAR(block[block.size() / 2], 178, 1);
    }

    // With a wave on top that is at its peak at the edges, the offset taken out: the wave
    // alone, faded.
    file = makeVocHeader();
    Bytes toned;
    for (std::size_t n = 0; n < 5555; ++n) {
        toned.push_back(static_cast<std::uint8_t>(std::lround(
            178.0 + 20.0 * std::cos(2.0 * M_PI * 50.0 * static_cast<double>(n) / 5555.0))));
    }
    appendSoundBlock(file, 211, toned);
    appendMarkerBlock(file, 7);
    appendSoundBlock(file, 211, toned);
    appendTerminator(file);
    testing::writeBytes(dir_.file("marked.voc"), file);
    ASSERT_EQ(run({"-r", "11000", "--no-dither", "--remove-dc", "--fade=10", "-t", "wav",
                   "--bits=8", "marked.voc", "out.wav"}),
              0)
        << messages_;
    const ReadTarget read = readTarget(dir_.file("out.wav"));
    ASSERT_EQ(read.cues.size(), 1u);
    const std::size_t cue = read.cues[0];
    ASSERT_GT(cue, 4 * fade);
    ASSERT_LT(cue + 4 * fade, read.length());
    EXPECT_NEAR(read.meanLevel(0, 8), 0.0, 1.0);
    for (const std::size_t n : {std::size_t{0}, cue - 1, cue, read.length() - 1}) {
        EXPECT_EQ(read.level(n, 0, 8), 0.0) << "frame " << n;
    }
    for (const std::size_t n : {fade / 2, cue - 1 - fade / 2, cue + fade / 2}) {
        EXPECT_NEAR(read.level(n, 0, 8), 10.0, 3.0) << "frame " << n;
    }
}

}  // namespace
}  // namespace voxthin
