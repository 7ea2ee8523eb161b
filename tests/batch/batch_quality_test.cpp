// --quality high from the outside: sources of every kind converted into voice files of
// the expected layout, rate and length, holding their tones at the expected level as a
// DFT of the target's bytes measures it; and the sources it cannot convert refused with
// one line and nothing left behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>

#include "batch/batch_convert.h"
#include "batch/batch_run.h"
#include "sound/band_limited_resampler.h"
#include "soxr_reference.h"
#include "temp_dir.h"
#include "tools/tone_level.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// One channel of a tone, full scale at 1.
std::vector<double> tone(double rate, std::size_t frames, double frequency, double amplitude) {
    // The phase of each sample comes straight from its index rather than from a running sum, so
    // rounding errors don't pile up over long tones. At a rate of 44100 a 1000 Hz tone takes 44.1
    // samples a cycle, and sample 0 is 0.
    std::vector<double> samples(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        samples[n] = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(n) / rate);
    }
    return samples;
}

// Maps a level to an unsigned byte with silence at 128: 0.5 gives 64 + 128 = 192 and -1.0 gives 0.
// Full scale, 1.0, would give 256 and is held at 255; without the clamp the cast would wrap it to
// 0, the opposite limit.
std::uint8_t unsigned8(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 128.0) + 128, 0L, 255L));
}

// Appends one sample as two bytes, low byte first: 0.5 becomes 16384, or 0x4000, stored as 00 40.
// A level of 1.0 would be 32768, one more than the type holds, so the clamp comes before the
// narrowing cast.
void appendSigned16(Bytes& bytes, double value) {
    const auto sample =
        static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
}

// Channels interleaved: frame n holds channels[0][n], channels[1][n], ...
std::vector<double> interleaved(const std::vector<std::vector<double>>& channels) {
    // The length is taken from the first channel, so there must be at least one channel and none
    // may be shorter than the first. Two channels of 3 frames give 6 values.
    std::vector<double> frames;
    for (std::size_t n = 0; n < channels[0].size(); ++n) {
        for (const auto& channel : channels) {
            frames.push_back(channel[n]);
        }
    }
    return frames;
}

// Writes the channels through libsndfile, which takes doubles at full scale 1 and encodes them as
// the format asks. A failed ASSERT returns from this function alone: the caller runs on with the
// failure recorded, and usually stops at its next conversion.
void writeWithSndfile(const std::string& path, int format, int rate,
                      const std::vector<std::vector<double>>& channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<double> frames = interleaved(channels);
    const auto count = static_cast<sf_count_t>(channels[0].size());
    // This call counts frames, not single values: 44100 stereo frames are 88200 doubles in the
    // buffer, but the count passed and returned is 44100.
    EXPECT_EQ(sf_writef_double(file, frames.data(), count), count);
    // Closing completes the header's lengths, so the file must be closed before the batch reads
    // it; a failure here counts as a failed write.
    EXPECT_EQ(sf_close(file), 0);
}

// One row of the conversion table. The writer is handed the row's own rate and frames, and the
// test derives the expected length from the same two numbers. Where a writer also names the rate
// as a literal for the file's header, that literal must agree with the row.
struct Source {
    const char* what;
    std::string name;
    double rate;  // frames per second
    std::size_t frames;
    // Writes the source; its tones are listed below.
    std::function<void(const std::string& path, double rate, std::size_t frames)> write;
    // The amplitudes are those in the mono target, where the two channels are averaged: a tone of
    // 0.5 on one side of a stereo source is listed as 0.25.
    std::vector<std::pair<double, double>> tones;  // frequency, amplitude after the mix
};

// googletest builds a new fixture for each test, so each starts with its own directory. The two
// strings belong to the latest call of convert, which replaces both; a check on them must come
// before the next conversion.
class BatchQuality : public ::testing::Test {
  protected:
    // Runs the batch in this process on one source and one target and returns its status. The
    // defaults are the filter with dither, not verbose and with no interruption flag. A rate of 0
    // stands for no rate given, as the copying test uses it.
    int convert(const std::string& source, const std::string& target, std::int32_t rate,
                ConversionQuality quality = ConversionQuality::High, bool dither = true,
                bool verbose = false, std::atomic<int>* interruption = nullptr) {
        BatchOptions options;
        options.sources = {source};
        options.target = target;
        options.rate = rate;
        options.quality = quality;
        options.dither = dither;
        options.verbose = verbose;
        BatchEnvironment environment;
        // Both streams are temporary files, read back once the run has ended, so that the text can
        // be checked without capturing the test program's own output.
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        environment.interruption = interruption;
        const int status = runBatch(options, environment);
        messages_ = testing::takeText(environment.messages);
        report_ = testing::takeText(environment.report);
        return status;
    }
    std::vector<std::string> entries() const { return testing::entryNames(dir_.path()); }

    TempDir dir_;
    std::string messages_;  // standard error: refusals, notices, warnings
    std::string report_;    // standard output: the -v lines
};

// Each source is converted at two rates. The layout of the target is checked first, then its
// length, then the level of its tones, because the later checks slice the bytes by that layout.
TEST_F(BatchQuality, ConvertsEveryKindOfSourceToItsToneLevelAndLength) {
    const Source sources[] = {
        {"8-bit voice file",
         "mono8.voc",
         static_cast<double>(rateFromTimeConstant(211)),
         22222,
         [](const std::string& path, double rate, std::size_t frames) {
             // The samples are quantised here and the block is labelled with time constant 211,
             // which means 1,000,000 / (256 - 211) = 22222.2 samples per second.
             Bytes samples;
             for (double value : tone(rate, frames, 1000.0, 0.5)) {
                 samples.push_back(unsigned8(value));
             }
             writeBytes(path, makeVocFile(211, samples));
         },
         {{1000.0, 0.5}}},
        {"16-bit stereo voice file (type 9)",
         "stereo16.voc",
         44100.0,
         44100,
         [](const std::string& path, double rate, std::size_t frames) {
             // The tone on the left only: half its level in the mix.
             const auto left = tone(rate, frames, 1000.0, 0.5);
             Bytes data;
             for (std::size_t n = 0; n < frames; ++n) {
                 // Left then right, two bytes each, makes frames of 4 bytes. The silent right
                 // channel shows that the mix averages: taking the left alone would give 0.5, not
                 // 0.25.
                 appendSigned16(data, left[n]);
                 appendSigned16(data, 0.0);
             }
             Bytes file = makeVocHeader();
             appendNewSoundBlock(file, 44100, 16, 2, 4, data);
             appendTerminator(file);
             writeBytes(path, file);
         },
         {{1000.0, 0.25}}},
        {"8-bit stereo voice file (types 8 and 1)",
         "stereo8.voc",
         22050.0,
         22050,
         [](const std::string& path, double rate, std::size_t frames) {
             // Different tones on the two sides let the test tell the channels apart: if either
             // were dropped, its tone would be missing from the target, and the other would come
             // out at 0.5 instead of 0.25.
             const auto left = tone(rate, frames, 1000.0, 0.5);
             const auto right = tone(rate, frames, 2500.0, 0.5);
             Bytes data;
             for (std::size_t n = 0; n < frames; ++n) {
                 data.push_back(unsigned8(left[n]));
                 data.push_back(unsigned8(right[n]));
             }
             Bytes file = makeVocHeader();
             // The extended block must come directly before the sound block it describes, since it
             // carries the rate and the two channels that apply to it.
             appendExtendedBlock(file, 22050.0, 2);
             appendSoundBlock(file, 0, data);  // its own settings count for nothing
             appendTerminator(file);
             writeBytes(path, file);
         },
         {{1000.0, 0.25}, {2500.0, 0.25}}},
        {"16-bit stereo WAV at 44100",
         "stereo16.wav",
         44100.0,
         44100,
         [](const std::string& path, double rate, std::size_t frames) {
             writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                              {tone(rate, frames, 1000.0, 0.5), tone(rate, frames, 3000.0, 0.4)});
         },
         {{1000.0, 0.25}, {3000.0, 0.2}}},
        {"8-bit mono WAV",
         "mono8.wav",
         11025.0,
         11025,
         [](const std::string& path, double rate, std::size_t frames) {
             writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025,
                              {tone(rate, frames, 1000.0, 0.5)});
         },
         {{1000.0, 0.5}}},
        {"float WAV",
         "float.wav",
         48000.0,
         48000,
         [](const std::string& path, double rate, std::size_t frames) {
             writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                              {tone(rate, frames, 1000.0, 0.5)});
         },
         {{1000.0, 0.5}}},
        {"FLAC",
         "tone.flac",
         32000.0,
         32000,
         [](const std::string& path, double rate, std::size_t frames) {
             writeWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000,
                              {tone(rate, frames, 1000.0, 0.5)});
         },
         {{1000.0, 0.5}}},
        {"AIFF",
         "tone.aiff",
         22050.0,
         22050,
         [](const std::string& path, double rate, std::size_t frames) {
             writeWithSndfile(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050,
                              {tone(rate, frames, 1000.0, 0.5)});
         },
         {{1000.0, 0.5}}},
    };
    const Bytes header = makeVocHeader();
    for (const Source& source : sources) {
        // 8000 gives time constant 252 - 125 = 127 and a true rate of 1,000,000 / 129 = 7751.9;
        // 11000 gives 252 - 90 = 162 and 10638.3. The highest tone, 3000 Hz, stays below half of
        // either rate.
        for (const std::int32_t rate : {8000, 11000}) {
            SCOPED_TRACE(std::string(source.what) + " to " + std::to_string(rate));
            const std::string path = dir_.file(source.name);
            const std::string target = dir_.file("target.voc");
            source.write(path, source.rate, source.frames);
            // A failed conversion ends the test here, since there may be no target to read below.
            ASSERT_EQ(convert(path, target, rate), 0) << messages_;
            EXPECT_EQ(messages_, "");

            const Bytes bytes = readBytes(target);
            // 33 bytes is a target without samples: 26 of header, 4 of block type and length, the
            // time constant, the pack type and the closing terminator. The fixed offsets and the
            // slices below rely on this minimum.
            ASSERT_GE(bytes.size(), 33u);
            EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
            EXPECT_EQ(bytes[VocBlockTypeOffset], SoundDataBlockType);
            // The block's length counts the time constant and pack type as well as the samples.
            // With n samples the file has n + 33 bytes and the length is n + 2, hence the 31.
            EXPECT_EQ(readLength24(&bytes[VocBlockLengthOffset]), bytes.size() - 31);
            // 252 - 1,000,000 div rate: the time constant of the exact way.
            const int tc = 252 - 1000000 / rate;
            EXPECT_EQ(bytes[VocTimeConstantOffset], tc);
            EXPECT_EQ(bytes[VocPackTypeOffset], 0);
            EXPECT_EQ(bytes.back(), 0);

            // The length and the tones are judged by the rate that the time constant really stands
            // for. For 11000 that is 10638.298; measuring at 11000 would look for the tones at the
            // wrong frequencies.
            const double targetRate = 1000000.0 / (256 - tc);
            const Bytes samples(bytes.begin() + 32, bytes.end() - 1);
            // One second at 44100 becomes 44100 * 10638.298 / 44100 = 10638.298 samples; rounded
            // to 10638, with one sample either way allowed for the rounding of the end.
            const double expected = static_cast<double>(source.frames) * targetRate / source.rate;
            EXPECT_LE(std::fabs(static_cast<double>(samples.size()) - std::round(expected)), 1.0)
                << samples.size() << " samples, " << expected << " expected";
            const std::vector<double> values = measure::fromUnsigned8(samples);
            for (const auto& [frequency, amplitude] : source.tones) {
                const double level = measure::toneLevelDb(values, targetRate, frequency);
                // Levels are in decibels relative to an amplitude of 1: 0.5 is -6.02, 0.25 is
                // -12.04 and 0.2 is -13.98. The tolerance of 0.1 dB is a little over 1% of the
                // amplitude.
                EXPECT_NEAR(level, 20.0 * std::log10(amplitude), 0.1) << frequency << " Hz";
            }
            // Both files go before the next pass, so that each conversion starts without an old
            // target and whatever is left at the end was left by a run.
            fs::remove(path);
            fs::remove(target);
        }
    }
    EXPECT_TRUE(entries().empty());
}

// For lengths around the edges of the pieces that the filter takes at a time, a target
// without dither holds exactly libsoxr's own samples for the whole stream, rounded to 8
// bits: none lost or added where a source ends at an edge, and no seam anywhere.
TEST_F(BatchQuality, HoldsLibsoxrsOwnSamplesForLengthsAtTheEdgesOfTheFiltersPieces) {
    // One conversion goes down and one up. 211 to 11000 is 22222.2 to 10638.3 samples per second;
    // 131 to 22050 is 8000 to 20408.2, as 252 - 45 = 207 and 1,000,000 / 49 = 20408.2.
    const struct {
        TimeConstant sourceTc;
        std::int32_t rate;
    } cases[] = {{211, 11000}, {131, 22050}};
    for (const auto& conversion : cases) {
        const double sourceRate = 1000000.0 / (256 - conversion.sourceTc);
        const int tc = 252 - 1000000 / conversion.rate;
        const double targetRate = 1000000.0 / (256 - tc);
        // The piece is asked of the resampler for this ratio of rates instead of being written as
        // a number, so the lengths below keep meeting the edges if the piece's size changes.
        const std::size_t piece = inputPieceSamples(targetRate / sourceRate);
        // Empty and tiny sources come first, then one sample short of, exactly at and one past the
        // end of the first three pieces: twelve lengths for each conversion.
        std::vector<std::size_t> lengths = {0, 1, 2};
        for (std::size_t k = 1; k <= 3; ++k) {
            lengths.insert(lengths.end(), {k * piece - 1, k * piece, k * piece + 1});
        }
        const std::string path = dir_.file("edge.voc");
        const std::string target = dir_.file("target.voc");
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(std::to_string(length) + " samples at time constant " +
                         std::to_string(conversion.sourceTc) + " to " +
                         std::to_string(conversion.rate));
            Bytes samples(length);
            std::vector<float> levels(length);
            for (std::size_t n = 0; n < length; ++n) {
                samples[n] = unsigned8(0.5 * std::sin(0.05 * static_cast<double>(n)));
                // The reference starts from the byte that was written, not from the sine, so that
                // both sides take in the same rounding to 8 bits: byte 192 is level 0.5.
                levels[n] = (static_cast<float>(samples[n]) - 128.0f) / 128.0f;
            }
            writeBytes(path, makeVocFile(conversion.sourceTc, samples));
            // Dither is off because its noise would change bytes, and the comparison below allows
            // no difference at all.
            ASSERT_EQ(convert(path, target, conversion.rate, ConversionQuality::High, false), 0)
                << messages_;
            const Bytes bytes = readBytes(target);
            // An empty source must still give a whole voice file of 33 bytes, whose slice of
            // samples is then empty.
            ASSERT_GE(bytes.size(), 33u);
            const std::vector<float> expected =
                testing::libsoxrWhole(sourceRate, targetRate, levels.data(), length, 8);
            Bytes rounded;
            for (const float value : expected) {
                float level = value * 128.0f;
                level = level + 128.0f;
                // Adding a half before the cast, which cuts off the fraction, rounds to the
                // nearest byte: level 0.255 is 160.64, then 161.14, then 161. The clamp has to
                // come before the cast, so that overshoot stays at a limit instead of wrapping.
                level = std::clamp(level + 0.5f, 0.0f, 255.0f);
                rounded.push_back(static_cast<std::uint8_t>(static_cast<int>(level)));
            }
            EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.end() - 1), rounded);
        }
    }
}

// Converts one source both ways. The exact way serves as the control: its loud alias proves that
// the source would fold without a filter, so the quiet alias of the other way means something.
TEST_F(BatchQuality, KeepsAliasesOfTonesAboveTheNewNyquistFrequency70dBDown) {
    // An 8-bit source at 22222 with a 1 kHz and a 7 kHz tone to 10638.298: the 7 kHz tone
    // would come back at 3638.298 Hz.
    const double sourceRate = static_cast<double>(rateFromTimeConstant(211));
    // Two tones of 0.45 add up to 0.9 at most, so the sum never reaches the 8-bit limits; clipping
    // would add tones of its own to the measurement. 66666 samples last 3 seconds.
    const auto low = tone(sourceRate, 66666, 1000.0, 0.45);
    const auto high = tone(sourceRate, 66666, 7000.0, 0.45);
    Bytes samples;
    for (std::size_t n = 0; n < low.size(); ++n) {
        samples.push_back(unsigned8(low[n] + high[n]));
    }
    writeBytes(dir_.file("two.voc"), makeVocFile(211, samples));
    for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        ASSERT_EQ(convert(dir_.file("two.voc"), dir_.file("out.voc"), 11000, quality), 0);
        const Bytes bytes = readBytes(dir_.file("out.voc"));
        const std::vector<double> values =
            measure::fromUnsigned8(Bytes(bytes.begin() + 32, bytes.end() - 1));
        // 94 is 256 - 162, the divisor of the target's time constant for 11000. The alias lies at
        // 10638.298 - 7000 = 3638.298 Hz.
        const double targetRate = 1000000.0 / 94;
        const double inBand = measure::toneLevelDb(values, targetRate, 1000.0);
        const double alias = measure::toneLevelDb(values, targetRate, 3638.298);
        // The exact way's alias is spread by its restarts every 4096 bytes: its loudest
        // level within 30 Hz.
        double spreadAlias = alias;
        // Steps of 1 Hz from 30 below the alias to 30 above it. The bound lies slightly beyond
        // 3668.298, so that rounding in the sum does not lose the last step.
        for (double f = 3608.298; f <= 3668.3; f += 1.0) {
            spreadAlias = std::max(spreadAlias, measure::toneLevelDb(values, targetRate, f));
        }
        if (quality == ConversionQuality::High) {
            // 0.45 is -6.94 dB. With the tone kept at that level, the next check puts the alias at
            // about -77 dB or lower, so it can't be met by a filter that merely weakens
            // everything.
            EXPECT_NEAR(inBand, 20.0 * std::log10(0.45), 0.1);
            EXPECT_GE(inBand - alias, 70.0);
        } else {
            EXPECT_LT(inBand - spreadAlias, 30.0);  // what the filter is for
        }
    }
}

// Equal bytes from two runs mean that the dither's noise must not depend on the time, the target's
// name or earlier runs in the same process.
TEST_F(BatchQuality, GivesTheSameBytesEveryTimeWithAndWithoutDither) {
    Bytes samples;
    for (double value : tone(22222.0, 20000, 440.0, 0.3)) {
        samples.push_back(unsigned8(value));
    }
    writeBytes(dir_.file("in.voc"), makeVocFile(211, samples));
    for (const bool dither : {true, false}) {
        // On the second pass the targets of the first are still there, so these runs also have to
        // replace an existing file.
        ASSERT_EQ(convert(dir_.file("in.voc"), dir_.file("a.voc"), 11000, ConversionQuality::High,
                          dither),
                  0);
        ASSERT_EQ(convert(dir_.file("in.voc"), dir_.file("b.voc"), 11000, ConversionQuality::High,
                          dither),
                  0);
        EXPECT_EQ(readBytes(dir_.file("a.voc")), readBytes(dir_.file("b.voc")));
    }
    // Undithered, a silent source stays exactly silent; dithered, it does not.
    writeBytes(dir_.file("quiet.voc"), makeVocFile(211, Bytes(5000, 128)));
    ASSERT_EQ(
        convert(dir_.file("quiet.voc"), dir_.file("q.voc"), 8000, ConversionQuality::High, false),
        0);
    const Bytes rounded = readBytes(dir_.file("q.voc"));
    // The slice leaves out the 32 bytes before the samples and the terminator after them, which
    // are not sound.
    EXPECT_TRUE(std::all_of(rounded.begin() + 32, rounded.end() - 1,
                            [](std::uint8_t b) { return b == 128; }));
    ASSERT_EQ(convert(dir_.file("quiet.voc"), dir_.file("q.voc"), 8000), 0);
    const Bytes dithered = readBytes(dir_.file("q.voc"));
    // At least one byte must have moved off 128, which proves that dither is on by default; the
    // check after it bounds the movement to one step either way.
    EXPECT_FALSE(std::all_of(dithered.begin() + 32, dithered.end() - 1,
                             [](std::uint8_t b) { return b == 128; }));
    EXPECT_TRUE(std::all_of(dithered.begin() + 32, dithered.end() - 1,
                            [](std::uint8_t b) { return b >= 127 && b <= 129; }));
}

// The overload is met twice: in the source, whose samples beyond full scale are clipped first, and
// at the target's 8 bits. Both must be told in one line of messages, and the samples must stay at
// the proper limit.
TEST_F(BatchQuality, ClipsOverloadToTheLimitsAndSaysSoOnce) {
    // A float source beyond full scale: +1.5, then -1.5, clipped to full scale.
    std::vector<double> overload(8000, 1.5);
    // The jump from one limit to the other in the middle makes the filter overshoot, which is
    // where a missing clamp would show as wrapped bytes.
    std::fill(overload.begin() + 4000, overload.end(), -1.5);
    writeWithSndfile(dir_.file("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, {overload});
    ASSERT_EQ(convert(dir_.file("loud.wav"), dir_.file("out.voc"), 11000), 0);
    // All 8000 source samples are at 1.5 or -1.5, so the count in the notice is the whole source.
    EXPECT_NE(messages_.find("8000 samples infinite or beyond full scale, clipped to full scale"),
              std::string::npos)
        << messages_;
    EXPECT_NE(messages_.find("clipped at the limits of 8 bits"), std::string::npos) << messages_;
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), '\n'), 1) << messages_;
    const Bytes bytes = readBytes(dir_.file("out.voc"));
    const Bytes samples(bytes.begin() + 32, bytes.end() - 1);
    // Away from the edges and the step, every sample sits at its limit, give or take the
    // dither's step: never wrapped.
    const std::size_t half = samples.size() / 2;
    // The bound is written as n + 100 < half because the sizes are unsigned: half - 100 would wrap
    // to a huge number for a short target. Here 8000 samples become about 3860, so half is about
    // 1930.
    for (std::size_t n = 100; n + 100 < half; ++n) {
        // Full scale is 256 before the clamp, so even a dither step down gives 255. At the bottom
        // full scale is exactly 0 and a step up gives 1, which is why the other loop allows 1.
        ASSERT_EQ(samples[n], 255) << n;
    }
    for (std::size_t n = half + 100; n + 100 < samples.size(); ++n) {
        ASSERT_LE(samples[n], 1) << n;
    }
}

// Asks for the exact way with a source that it can't convert, a 16-bit WAV. The run must switch to
// the filter and succeed; the messages say why, and the report shows the true rates with three
// decimals.
TEST_F(BatchQuality, ConvertsWhatOnlyTheFilterCanWithoutBeingAskedAndSaysSoWithVerbose) {
    writeWithSndfile(dir_.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                     {tone(44100.0, 4410, 1000.0, 0.5)});
    ASSERT_EQ(convert(dir_.file("in.wav"), dir_.file("out.voc"), 11000, ConversionQuality::Exact,
                      true, true),
              0)
        << messages_;
    EXPECT_NE(messages_.find("only --quality high converts it"), std::string::npos) << messages_;
    EXPECT_NE(report_.find("44100.000 -> 10638.298"), std::string::npos) << report_;
    // 252 - 1000000 / 11000 = 252 - 90 = 162: the switch to the filter does not change the choice
    // of time constant.
    EXPECT_EQ(readBytes(dir_.file("out.voc"))[VocTimeConstantOffset], 162);
}

TEST_F(BatchQuality, ConvertsPackedSoundThroughTheFilterWithoutBeingAsked) {
    // 4-bit ADPCM of a slow ramp: +1 step up, then as many down.
    Bytes file = makeVocHeader();
    // The first byte of the sound block is a sample in itself and every later byte holds two 4-bit
    // codes. In 0x11 both codes are 1, a step up.
    appendSoundBlock(file, 211, Bytes(4000, 0x11), 1);
    // The continuation has no starting sample of its own: all 4000 bytes are codes, so decoding
    // must carry on from the state the first block ended in. In 0x99 the high bit of each code
    // turns the step downwards.
    appendContinuationBlock(file, Bytes(4000, 0x99));
    appendTerminator(file);
    writeBytes(dir_.file("in.voc"), file);
    ASSERT_EQ(convert(dir_.file("in.voc"), dir_.file("exact.voc"), 11000, ConversionQuality::Exact,
                      true, true),
              0)
        << messages_;
    EXPECT_NE(messages_.find("a voice file of 4-bit ADPCM mono sound at 22222.222 samples per "
                             "second: only --quality high converts it, so it is used"),
              std::string::npos)
        << messages_;
    // 1 + 2 * 3999 samples from the sound block, 2 * 4000 from its continuation.
    EXPECT_NE(report_.find("15999 -> "), std::string::npos) << report_;
    ASSERT_EQ(convert(dir_.file("in.voc"), dir_.file("high.voc"), 11000), 0) << messages_;
    // Being switched to the filter and asking for it must give the same bytes, dither included.
    EXPECT_EQ(readBytes(dir_.file("exact.voc")), readBytes(dir_.file("high.voc")));
    EXPECT_EQ(readBytes(dir_.file("high.voc"))[VocTimeConstantOffset], 162);
}

// Under -o, a target of another format's source is named as the voice file it holds.
TEST_F(BatchQuality, TargetsInADirectoryTakeTheSourcesNameWithVoc) {
    std::filesystem::create_directory(dir_.file("in"));
    std::filesystem::create_directory(dir_.file("out"));
    const std::vector<std::vector<double>> sound = {tone(22050.0, 2205, 1000.0, 0.5)};
    writeWithSndfile(dir_.file("in/song.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, sound);
    // The capitals of the source's ending carry over to the new one: TAKE.AIFF becomes TAKE.VOC,
    // while song.wav becomes song.voc. On a file system that tells case apart these are different
    // names.
    writeWithSndfile(dir_.file("in/TAKE.AIFF"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, sound);
    writeWithSndfile(dir_.file("in/Loop.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, sound);
    writeBytes(dir_.file("in/old.voc"), makeVocFile(211, std::vector<std::uint8_t>(2000, 128)));
    BatchOptions options;
    options.sources = {dir_.file("in/song.wav"), dir_.file("in/TAKE.AIFF"),
                       dir_.file("in/Loop.flac"), dir_.file("in/old.voc")};
    options.outputDir = dir_.file("out");
    options.rate = 11000;
    options.quality = ConversionQuality::High;
    // No report stream is set, since the run is not verbose. The messages must stay empty: the
    // filter was asked for, so there is no switch to announce.
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    EXPECT_EQ(runBatch(options, environment), 0);
    EXPECT_EQ(testing::takeText(environment.messages), "");
    // The names are compared in order, capitals before small letters, and the list must be
    // complete: an extra file in the directory fails the test too.
    EXPECT_EQ(testing::entryNames(dir_.file("out")),
              (std::vector<std::string>{"Loop.voc", "TAKE.VOC", "old.voc", "song.voc"}));
    for (const std::string& name : testing::entryNames(dir_.file("out"))) {
        // old.voc went in with time constant 211, so 162 here shows that it was converted as well,
        // not just copied under its name.
        EXPECT_EQ(readBytes(dir_.file("out/" + name))[VocTimeConstantOffset], 162) << name;
    }
}

TEST_F(BatchQuality, AnInterruptionLeavesNoTargetAndNoTemporaryFile) {
    writeWithSndfile(dir_.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                     {tone(44100.0, 44100, 1000.0, 0.5)});
    // An older target stands in the way on purpose: its three bytes must survive, which shows that
    // the run does not open or empty the target before the new sound is complete.
    writeBytes(dir_.file("out.voc"), {1, 2, 3});
    // The flag is set before the run starts and no signal is sent, so the outcome does not depend
    // on timing. The status follows the shell's custom for a process ended by a signal: 128 + 15 =
    // 143.
    std::atomic<int> interruption{SIGTERM};
    EXPECT_EQ(convert(dir_.file("in.wav"), dir_.file("out.voc"), 11000, ConversionQuality::High,
                      true, false, &interruption),
              128 + SIGTERM);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.voc"}));
    EXPECT_EQ(readBytes(dir_.file("out.voc")), (Bytes{1, 2, 3}));
}

// Without a rate a stereo 16-bit source keeps both channels, bit for bit, in a file of
// another type, and in a voice file's new-format block where 16 bits and two channels are
// asked for; a voice file is mono by default.
TEST_F(BatchQuality, ACopyKeepsAStereoSourcesSamples) {
    const std::string source = dir_.file("stereo.wav");
    writeWithSndfile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                     {tone(44100.0, 3000, 1000.0, 0.5), tone(44100.0, 3000, 300.0, 0.25)});
    // Reads a whole file as 16-bit samples and leaves its description in info. That must come in
    // zeroed, as libsndfile requires for reading. The lambda returns a value, so it can't use
    // ASSERT, and the null check below keeps a failed open from being read.
    auto shorts = [](const std::string& path, SF_INFO& info) {
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
        std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
        if (file != nullptr) {
            EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
            sf_close(file);
        }
        return samples;
    };
    SF_INFO sourceInfo{};
    const std::vector<short> original = shorts(source, sourceInfo);
    // The runs differ in nothing but the target's name, so its ending decides the type of the
    // file. All three types hold 16-bit samples without loss, so the samples can be compared
    // exactly.
    for (const char* name : {"copy.wav", "copy.aiff", "copy.flac"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(convert(source, dir_.file(name), 0, ConversionQuality::Exact), 0) << messages_;
        SF_INFO info{};
        EXPECT_EQ(shorts(dir_.file(name), info), original);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        // The mask leaves the encoding of the samples and drops the container, which differs among
        // the three names.
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    }
    // Into a voice file, read back by libsndfile's own reader of voice files.
    BatchOptions options;
    options.sources = {source};
    options.target = dir_.file("wide.voc");
    options.bits = 16;
    options.channels = 2;
    // The exact rule keeps 44100 for the new-format block; the default rule refuses that rate for
    // a voice file, as the end of this test shows.
    options.rateRule = RateRule::Exact;
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.report = std::tmpfile();
    EXPECT_EQ(runBatch(options, environment), 0) << testing::takeText(environment.messages);
    const Bytes wide = readBytes(dir_.file("wide.voc"));
    ASSERT_GT(wide.size(), 40u);
    // The header is 26 bytes, so this is the type of the first block. The size check above it
    // ensures that the byte exists.
    EXPECT_EQ(wide[26], NewSoundDataBlockType);
    SF_INFO info{};
    EXPECT_EQ(shorts(dir_.file("wide.voc"), info), original);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // By default a voice file is mono: under the rule below 44100 is no rate it takes.
    EXPECT_EQ(convert(source, dir_.file("mono.voc"), 0, ConversionQuality::Exact), 1);
    EXPECT_NE(messages_.find("its rate, 44100 Hz, is above 23000; --rate-rule=nearest or exact "
                             "keep rates up to 48000, or give --rate"),
              std::string::npos)
        << messages_;
}

// Each source is tried both ways, because the exact way hands over to the filter when it can't
// convert: neither the first choice nor the switch may let one of these through.
TEST_F(BatchQuality, RefusesWhatItCannotConvertWithOneLineAndLeavesNothing) {
    struct Refusal {
        const char* what;
        std::string name;
        std::function<void(const std::string& path)> write;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"unknown pack type", "pack4.voc",
         [](const std::string& path) {
             Bytes file = makeVocHeader();
             appendSoundBlock(file, 211, Bytes(1000, 0x35), 4);
             appendTerminator(file);
             writeBytes(path, file);
         },
         "pack type 4"},
        {"unknown codec in a new-format block", "codec.voc",
         [](const std::string& path) {
             Bytes file = makeVocHeader();
             // The block is well formed apart from its codec, so the refusal must come from
             // reading the format fields and not from damaged data.
             appendNewSoundBlock(file, 22050, 4, 1, 0x201, Bytes(1000, 0x35));
             appendTerminator(file);
             writeBytes(path, file);
         },
         "block type 9"},
        {"WAV of 3 channels", "three.wav",
         [](const std::string& path) {
             const auto channel = tone(8000.0, 800, 1000.0, 0.5);
             writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000,
                              {channel, channel, channel});
         },
         "3 channels"},
        {"text file named .wav", "text.wav",
         [](const std::string& path) {
             const std::string text = "RIFF? No: a shopping list.\n";
             writeBytes(path, Bytes(text.begin(), text.end()));
         },
         "not a voice file, nor a sound file"},
    };
    for (const Refusal& refusal : refusals) {
        for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
            SCOPED_TRACE(refusal.what);
            const std::string path = dir_.file(refusal.name);
            refusal.write(path);
            // Kept to show afterwards that a refused source is left as it was, byte for byte.
            const Bytes before = readBytes(path);
            EXPECT_EQ(convert(path, dir_.file("out.voc"), 11000, quality), 1);
            EXPECT_NE(messages_.find(refusal.reason), std::string::npos) << messages_;
            // rfind with position 0 can match only at the start, so this demands that the line
            // begin with the program's name and the source's path.
            EXPECT_EQ(messages_.rfind("voxthin-batch: " + path + ": ", 0), 0u) << messages_;
            EXPECT_EQ(std::count(messages_.begin(), messages_.end(), '\n'), 1) << messages_;
            // The source must be the one entry left: neither a target nor a temporary file may
            // remain. Removing it at the end of the pass keeps this list to a single name for the
            // next one.
            EXPECT_EQ(entries(), std::vector<std::string>{refusal.name});
            EXPECT_EQ(readBytes(path), before);
            fs::remove(path);
        }
    }
}

}  // namespace
}  // namespace voxthin
