// Sources cut short or damaged, in every format and both ways: what the file holds is
// converted, status 0, and one warning names the file, the samples found and those the
// header declares. The samples found are what FFmpeg decodes from the same file (or, for
// a damaged FLAC frame, from the file cut where the damage begins); the declared counts
// are those the test wrote. Float sources with NaN, infinities and values far beyond full
// scale convert as the same sound with those samples at silence and full scale.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::writeBytes;

constexpr std::int32_t TargetRate = 11000;  // time constant 162

void shell(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
}

// The mono samples FFmpeg decodes from `path`.
std::uint64_t ffmpegSamples(const std::string& path) {
    const std::string command = "ffmpeg -v quiet -i '" + path + "' -ac 1 -f f32le -";
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::uint64_t bytes = 0;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        bytes += got;
    }
    pclose(pipe);
    return bytes / 4;
}

void cutTo(const std::string& path, std::uint64_t size) {
    fs::resize_file(path, size);
}

// Overwrites the 32-bit big-endian value 4 + `skip` bytes after `chunk`'s name.
void patchBigEndian32(const std::string& path, const std::string& chunk, std::size_t skip,
                      std::uint32_t value) {
    Bytes bytes = readBytes(path);
    const auto at = std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end());
    ASSERT_NE(at, bytes.end()) << chunk;
    const auto offset = static_cast<std::size_t>(at - bytes.begin()) + 4 + skip;
    for (int n = 0; n < 4; ++n) {
        bytes[offset + static_cast<std::size_t>(n)] =
            static_cast<std::uint8_t>(value >> (24 - 8 * n));
    }
    writeBytes(path, bytes);
}

// The offset of the first FLAC frame header (sync code 0xFFF8) at or after `from`.
std::size_t flacFrameAfter(const Bytes& bytes, std::size_t from) {
    for (std::size_t n = from; n + 1 < bytes.size(); ++n) {
        if (bytes[n] == 0xFF && bytes[n + 1] == 0xF8) {
            return n;
        }
    }
    return bytes.size();
}

// `bytes` bytes of packed sound that decode to a square wave well within 8 bits: `plain`
// reference bytes of silence (the 8-bit sound's ADPCM begins with one), then runs of 20
// bytes of `up` and of `down` in turn.
Bytes packedSquare(std::size_t bytes, std::size_t plain, std::uint8_t up, std::uint8_t down) {
    Bytes data(bytes);
    for (std::size_t n = 0; n < bytes; ++n) {
        data[n] = n < plain ? 128 : ((n - plain) / 20 % 2 == 0 ? up : down);
    }
    return data;
}

// The packed bytes of the rows below: a block declares PackedBytes, of which the file
// holds PackedBytes - PackedCut before it ends, without its terminator.
constexpr std::size_t PackedBytes = 6001;
constexpr std::size_t PackedCut = 2000;

struct Damaged {
    const char* what;
    std::string name;
    double rate;             // of the source, frames per second
    std::uint64_t declared;  // samples its header declares
    const char* ends;        // "ends after" or "is damaged after"
    // Whether the exact way converts it itself: its engine takes the terminator after the
    // joined samples as one more, as it does that of any single-block file.
    bool exactEngine;
    // Writes the damaged source; gives the file whose FFmpeg decode is the samples found.
    std::function<std::string(const std::string& path)> make;
    // When given, writes a well-formed source of just the sound that the damaged one holds,
    // whose target the damaged one's must equal byte for byte.
    std::function<void(const std::string& path)> intact = {};
};

// A row of packed sound cut short: a sound block of `pack` (1 to 3), or a new-format block
// of `codec` and `bits` when `pack` is 0, whose data `square` makes; `samplesPerByte` after
// the `plain` reference bytes.
Damaged packedRow(const char* what, const std::string& name, std::uint8_t pack, std::uint16_t codec,
                  std::uint8_t bits, std::size_t plain, std::uint64_t samplesPerByte,
                  std::uint8_t up, std::uint8_t down) {
    constexpr TimeConstant Tc = 211;
    constexpr std::uint32_t NewFormatRate = 22050;
    auto write = [=](const std::string& path, std::size_t bytes, bool whole) {
        const Bytes data = packedSquare(bytes, plain, up, down);
        Bytes file = makeVocHeader();
        if (pack != 0) {
            appendSoundBlock(file, Tc, data, pack);
        } else {
            appendNewSoundBlock(file, NewFormatRate, bits, 1, codec, data);
        }
        if (whole) {
            appendTerminator(file);
        } else {
            file.resize(file.size() - PackedCut);
        }
        writeBytes(path, file);
    };
    return {what,
            name,
            pack != 0 ? exactRateOfTimeConstant(Tc) : NewFormatRate,
            plain + (PackedBytes - plain) * samplesPerByte,
            "ends after",
            false,
            [=](const std::string& path) {
                write(path, PackedBytes, false);
                return path;
            },
            [=](const std::string& path) { write(path, PackedBytes - PackedCut, true); }};
}

class DamagedSources : public ::testing::Test {
  protected:
    int convert(const std::string& source, ConversionQuality quality) {
        BatchOptions options;
        options.sources = {source};
        options.target = dir_.file("out.voc");
        options.rate = TargetRate;
        options.quality = quality;
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        const int status = runBatch(options, environment);
        messages_ = testing::takeText(environment.messages);
        testing::takeText(environment.report);
        return status;
    }
    // The target's samples: the one sound block between the prefix and the terminator.
    std::uint64_t targetSamples() const {
        return readLength24(readBytes(dir_.file("out.voc")).data() + VocBlockLengthOffset) - 2;
    }

    testing::TempDir dir_;
    std::string messages_;
};

TEST_F(DamagedSources, ConvertWhatTheyHoldWithOneWarningOfTheSamplesFoundAndDeclared) {
    const std::string tone = " synth 2 sine 440 vol 0.5";  // 2 s: 44100 frames at 22050
    auto sox = [&](const std::string& options, const std::string& path) {
        shell("sox -n -r 22050 " + options + " '" + path + "'" + tone);
    };
    const Damaged cases[] = {
        {"a WAV whose data chunk runs past the end", "cut.wav", 22050, 44100, "ends after", false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             cutTo(path, 3000);
             return path;
         }},
        {"a stereo 24-bit WAV cut short", "cut24.wav", 22050, 44100, "ends after", false,
         [&](const std::string& path) {
             sox("-b 24 -c 2", path);
             cutTo(path, 30001);  // inside a frame
             return path;
         }},
        {"an AIFF cut short", "cut.aiff", 22050, 44100, "ends after", false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             cutTo(path, 3000);
             return path;
         }},
        {"an AIFF whose frame count is 2^31 - 1", "frames.aiff", 22050, 2147483647, "ends after",
         false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             patchBigEndian32(path, "COMM", 6, 0x7FFFFFFF);  // after the channel count
             cutTo(path, 5000);
             return path;
         }},
        {"an AIFF with a huge SSND chunk", "ssnd.aiff", 22050, 44100, "ends after", false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             patchBigEndian32(path, "SSND", 0, 0xFFFFFFF0);
             cutTo(path, 5000);
             return path;
         }},
        {"an AIFC of floats cut short", "cut.aifc", 22050, 44100, "ends after", false,
         [&](const std::string& path) {
             sox("-e floating-point -b 32 -c 1", path);
             cutTo(path, 9000);
             return path;
         }},
        {"a FLAC cut short", "cut.flac", 22050, 44100, "is damaged after", false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             cutTo(path, fs::file_size(path) / 2);
             return path;
         }},
        {"a FLAC with a damaged frame header", "header.flac", 22050, 44100, "is damaged after",
         false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             Bytes bytes = readBytes(path);
             const std::size_t frame = flacFrameAfter(bytes, bytes.size() / 3);
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(frame),
                       bytes.begin() + static_cast<std::ptrdiff_t>(frame) + 8, 0xFF);
             writeBytes(path, bytes);
             writeBytes(path + ".before",
                        Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(frame)));
             return path + ".before";
         }},
        {"a FLAC damaged inside a frame", "inside.flac", 22050, 44100, "is damaged after", false,
         [&](const std::string& path) {
             sox("-b 16 -c 1", path);
             Bytes bytes = readBytes(path);
             const std::size_t at = flacFrameAfter(bytes, bytes.size() / 2) + 300;
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8, 0xFF);
             writeBytes(path, bytes);
             writeBytes(path + ".before",
                        Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)));
             return path + ".before";
         }},
        {"a new-format voice block of length 0xFFFFFF in 40 KB", "long9.voc", 22050,
         (0xFFFFFF - 12) / 2, "ends after", false,
         [&](const std::string& path) {
             Bytes samples;
             for (int n = 0; n < 20000; ++n) {
                 const auto value = static_cast<std::int16_t>(8000.0 * std::sin(n / 10.0));
                 samples.push_back(static_cast<std::uint8_t>(value & 0xFF));
                 samples.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
             }
             Bytes file = makeVocHeader();
             appendNewSoundBlock(file, 22050, 16, 1, 4, samples);
             writeLength24(file.data() + VocBlockLengthOffset, 0xFFFFFF);
             writeBytes(path, file);
             return path;
         }},
        {"an 8-bit voice block cut short", "cut.voc", rateFromTimeConstant(211), 30000,
         "ends after", true,
         [&](const std::string& path) {
             Bytes file = makeVocFile(211, makeTestTone(30000));
             file.resize(file.size() - 1 - 12345);  // the terminator and 12345 samples gone
             writeBytes(path, file);
             return path;
         }},
        // Packed sound, cut short: the samples its length declares once decoded.
        packedRow("4-bit ADPCM cut short", "adpcm4.voc", 1, 0, 8, 1, 2, 0x33, 0xBB),
        packedRow("2.6-bit ADPCM cut short", "adpcm3.voc", 2, 0, 8, 1, 3, 0x6D, 0xFF),
        packedRow("2-bit ADPCM cut short", "adpcm2.voc", 3, 0, 8, 1, 4, 0x55, 0xFF),
        packedRow("A-law cut short", "alaw.voc", 0, 6, 8, 0, 1, 0xE0, 0x60),
        packedRow("mu-law cut short", "mulaw.voc", 0, 7, 8, 0, 1, 0xCA, 0x4A),
        packedRow("16-bit ADPCM cut short", "adpcm16.voc", 0, 0x0200, 16, 0, 2, 0x33, 0xBB),
    };
    const double newRate = rateFromTimeConstant(timeConstantForRate(TargetRate));
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file(c.name);
        const std::string reference = c.make(path);
        const std::uint64_t found = ffmpegSamples(reference);
        ASSERT_GT(found, 0u);
        ASSERT_LT(found, c.declared);
        for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
            SCOPED_TRACE(quality == ConversionQuality::Exact ? "exact" : "high");
            Bytes intactTarget;
            if (c.intact) {
                const std::string intact = dir_.file("intact-" + c.name);
                c.intact(intact);
                EXPECT_EQ(convert(intact, quality), 0) << messages_;
                EXPECT_EQ(messages_, "");
                intactTarget = readBytes(dir_.file("out.voc"));
            }
            EXPECT_EQ(convert(path, quality), 0) << messages_;
            EXPECT_EQ(messages_, "voxthin-batch: " + path + ": warning: " + c.ends + " " +
                                     std::to_string(found) + " of the " +
                                     std::to_string(c.declared) +
                                     " samples its header declares, which are converted\n");
            const bool terminator = c.exactEngine && quality == ConversionQuality::Exact;
            const double expected =
                static_cast<double>(found + (terminator ? 1 : 0)) * newRate / c.rate;
            EXPECT_NEAR(static_cast<double>(targetSamples()), expected, 1.0);
            if (c.intact) {
                EXPECT_EQ(readBytes(dir_.file("out.voc")), intactTarget)
                    << "not the sound the file holds";
            }
        }
    }
}

// A float WAV of `values`, as libsndfile writes it.
void writeFloatWav(const std::string& path, const std::vector<float>& values) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto count = static_cast<sf_count_t>(values.size());
    EXPECT_EQ(sf_writef_float(file, values.data(), count), count);
    EXPECT_EQ(sf_close(file), 0);
}

TEST_F(DamagedSources, FloatSamplesThatAreNoNumberOrBeyondFullScaleAreSilenceAndFullScale) {
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    std::vector<float> values(22050);
    for (std::size_t n = 0; n < values.size(); ++n) {
        values[n] = 0.5f * std::sin(static_cast<float>(n) * 0.1f);
    }
    // Where each odd value goes, and what it stands for.
    const std::pair<std::size_t, float> odd[] = {
        {2000, std::numeric_limits<float>::quiet_NaN()},
        {6000, Infinity},
        {10000, -Infinity},
        {14000, 1e30f},
        {18000, -1e30f},
    };
    const float meant[] = {0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    std::vector<float> damaged = values;
    std::vector<float> clean = values;
    for (std::size_t n = 0; n < std::size(odd); ++n) {
        damaged[odd[n].first] = odd[n].second;
        clean[odd[n].first] = meant[n];
    }
    writeFloatWav(dir_.file("clean.wav"), clean);
    writeFloatWav(dir_.file("damaged.wav"), damaged);
    ASSERT_EQ(convert(dir_.file("clean.wav"), ConversionQuality::High), 0);
    EXPECT_EQ(messages_, "");
    const Bytes expected = readBytes(dir_.file("out.voc"));
    ASSERT_EQ(convert(dir_.file("damaged.wav"), ConversionQuality::High), 0);
    EXPECT_EQ(messages_, "voxthin-batch: " + dir_.file("damaged.wav") +
                             ": warning: 1 sample not a number, taken as silence; 4 samples "
                             "infinite or beyond full scale, clipped to full scale\n");
    const Bytes target = readBytes(dir_.file("out.voc"));
    EXPECT_EQ(target, expected);
    // No stretch of the sound is muted: the tone swings through every 64 samples.
    for (std::size_t n = 32; n + 64 < target.size() - 1; n += 64) {
        const auto [low, high] =
            std::minmax_element(target.begin() + static_cast<std::ptrdiff_t>(n),
                                target.begin() + static_cast<std::ptrdiff_t>(n) + 64);
        ASSERT_GT(*high - *low, 64) << n;
    }
}

}  // namespace
}  // namespace voxthin
