// Targets for one reader of voice files (--compat), at the edges of real use: for each
// installed reader, every target made of a table of structured sources (repeats with
// counts and one without end, silence, markers, texts, several rates, 16-bit, stereo) is
// read whole by that reader, as many frames as the source plays at the ratio of the
// rates; a target longer than a one-block reader reads is refused before it exists; and
// what the run says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "readers/voc_readers.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes samplesOf(const Bytes& tone, std::size_t from, std::size_t to) {
    return Bytes(tone.begin() + static_cast<std::ptrdiff_t>(from),
                 tone.begin() + static_cast<std::ptrdiff_t>(to));
}

// `frames` frames of `channels` channels of `bits` PCM, as a type 9 block holds them: a
// triangle of 8-bit values, widened.
Bytes pcmFrames(std::size_t frames, unsigned bits, unsigned channels) {
    const Bytes tone = makeTestTone(frames * channels, 44);
    Bytes data;
    for (const std::uint8_t value : tone) {
        if (bits == 8) {
            data.push_back(value);
        } else {
            const auto wide = static_cast<std::uint16_t>((value - 128) * 256);
            data.push_back(static_cast<std::uint8_t>(wide & 0xFF));
            data.push_back(static_cast<std::uint8_t>(wide >> 8));
        }
    }
    return data;
}

// A source of the table and what it plays, worked out from its structure by hand.
struct CompatSource {
    std::string name;
    Bytes file;
    std::uint64_t played = 0;  // frames, as a reader of its structure plays them
    int timeConstant = -1;     // of its 8-bit mono sound, which the exact way converts
    double rate = 0.0;         // its sound's frames per second, where no time constant
    unsigned channels = 1;
    bool endless = false;  // a repeated part without end, played once
};

std::vector<CompatSource> structuredSources() {
    const Bytes tone = makeTestTone(20000, 37);
    std::vector<CompatSource> sources;
    {
        // 8000 Hz: a part of 1000 repeated 3 times plays 4000; silence of 2000.
        CompatSource source{"loops8k.voc", makeVocHeader(), 3000 + 4000 + 2000 + 2000, 131};
        Bytes& file = source.file;
        appendSoundBlock(file, 131, samplesOf(tone, 0, 3000));
        appendTextBlock(file, "made by a test");
        appendMarkerBlock(file, 1);
        appendRepeatStartBlock(file, 3);
        appendContinuationBlock(file, samplesOf(tone, 3000, 4000));
        appendRepeatEndBlock(file);
        appendSilenceBlock(file, 2000, 131);
        appendSoundBlock(file, 131, samplesOf(tone, 4000, 6000));
        appendMarkerBlock(file, 2);
        appendTerminator(file);
        sources.push_back(source);
    }
    {
        // 10989 Hz: a part without end plays once.
        CompatSource source{"endless11k.voc", makeVocHeader(), 1500 + 2500 + 1000, 165};
        source.endless = true;
        Bytes& file = source.file;
        appendSoundBlock(file, 165, samplesOf(tone, 0, 1500));
        appendRepeatStartBlock(file, EndlessRepeat);
        appendSoundBlock(file, 165, samplesOf(tone, 1500, 4000));
        appendRepeatEndBlock(file);
        appendMarkerBlock(file, 9);
        appendSoundBlock(file, 165, samplesOf(tone, 4000, 5000));
        appendTerminator(file);
        sources.push_back(source);
    }
    {
        // 22222 Hz: silence of 3000 at 11111 Hz lasts 6000 at the sound's rate.
        CompatSource source{"silence22k.voc", makeVocHeader(), 4000 + 6000 + 2000, 211};
        Bytes& file = source.file;
        appendSoundBlock(file, 211, samplesOf(tone, 0, 4000));
        appendSilenceBlock(file, 3000, 166);
        appendMarkerBlock(file, 3);
        appendTextBlock(file, "after the silence");
        appendSoundBlock(file, 211, samplesOf(tone, 4000, 6000));
        appendTerminator(file);
        sources.push_back(source);
    }
    {
        // 10000 Hz: (500 + 300 three times + 200) twice.
        CompatSource source{"nested10k.voc", makeVocHeader(), (500 + 900 + 200) * 2, 156};
        Bytes& file = source.file;
        appendRepeatStartBlock(file, 1);
        appendSoundBlock(file, 156, samplesOf(tone, 0, 500));
        appendRepeatStartBlock(file, 2);
        appendMarkerBlock(file, 4);
        appendContinuationBlock(file, samplesOf(tone, 500, 800));
        appendRepeatEndBlock(file);
        appendContinuationBlock(file, samplesOf(tone, 800, 1000));
        appendRepeatEndBlock(file);
        appendTerminator(file);
        sources.push_back(source);
    }
    {
        // 16-bit at 16000 Hz: a part of 1000 repeated twice, silence of 1000 at 8000 Hz.
        CompatSource source{"sixteen16k.voc", makeVocHeader(), 2000 + 3000 + 2000};
        source.rate = 16000;
        Bytes& file = source.file;
        appendNewSoundBlock(file, 16000, 16, 1, 4, pcmFrames(2000, 16, 1));
        appendRepeatStartBlock(file, 2);
        appendNewSoundBlock(file, 16000, 16, 1, 4, pcmFrames(1000, 16, 1));
        appendRepeatEndBlock(file);
        appendSilenceBlock(file, 1000, 131);
        appendTextBlock(file, "sixteen bits");
        appendTerminator(file);
        sources.push_back(source);
    }
    {
        // Stereo 8-bit at 22050 Hz: a part of 1000 frames repeated once.
        CompatSource source{"stereo22k.voc", makeVocHeader(), 3000 + 2000};
        source.rate = 22050;
        source.channels = 2;
        Bytes& file = source.file;
        appendNewSoundBlock(file, 22050, 8, 2, 0, pcmFrames(3000, 8, 2));
        appendMarkerBlock(file, 5);
        appendRepeatStartBlock(file, 1);
        appendNewSoundBlock(file, 22050, 8, 2, 0, pcmFrames(1000, 8, 2));
        appendRepeatEndBlock(file);
        appendTerminator(file);
        sources.push_back(source);
    }
    // A single-block file: nothing to play out.
    sources.push_back({"plain22k.voc", makeVocFile(211, samplesOf(tone, 0, 5000)), 5000, 211});
    return sources;
}

// The rate of a time constant, as a float: 1,000,000 / (256 - tc).
float rateOfTimeConstant(int tc) {
    return static_cast<float>(1000000.0 / (256 - tc));
}

// The samples that the exact way keeps of `bytes` source bytes at `step`: in chunks of
// 4096, the bytes at 1, 1 + step, ... of each, the position added up in floats.
std::uint64_t exactPicks(float step, std::uint64_t bytes) {
    std::uint64_t kept = 0;
    while (bytes > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(bytes, 4096);
        const float length = static_cast<float>(chunk);
        for (float x = 1.0f; x <= length; x = x + step) {
            ++kept;
        }
        bytes -= chunk;
    }
    return kept;
}

// The frames a target of `source` holds at the target's time constant `tc` (or, for a
// new-format target, `wholeRate`): the exact way's picks of the played sound and the
// terminator that it reads as its last sample; the filter's, the ratio of the rates.
std::uint64_t expectedFrames(const CompatSource& source, bool filtered, int tc,
                             double wholeRate = 0) {
    const double targetRate = wholeRate != 0 ? wholeRate : 1000000.0 / (256 - tc);
    if (source.timeConstant >= 0 && !filtered) {
        return exactPicks(rateOfTimeConstant(source.timeConstant) / rateOfTimeConstant(tc),
                          source.played + 1);
    }
    const double sourceRate =
        source.timeConstant >= 0 ? 1000000.0 / (256 - source.timeConstant) : source.rate;
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(source.played) * targetRate / sourceRate));
}

// What a reader gave of a file: frames at a rate, or a refusal.
struct ReadBack {
    bool read = false;
    std::uint64_t frames = 0;
    double rate = 0.0;
    std::string line;  // as the probe printed it, for the messages
};

// Runs `command` in the shell; its standard output. Several run at once: each is begun
// before any is waited for.
class Commands {
  public:
    void start(const std::string& command) {
        pipes_.emplace_back(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
        EXPECT_NE(pipes_.back().get(), nullptr) << command;
    }
    std::vector<std::string> outputs() {
        std::vector<std::string> texts;
        for (auto& pipe : pipes_) {
            std::string text;
            char buffer[4096];
            std::size_t got = 0;
            while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
                text.append(buffer, got);
            }
            texts.push_back(text);
        }
        pipes_.clear();
        return texts;
    }

  private:
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> pipes_;
};

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The probe program of a reader that is a library (tests/readers/), or none for SoX and
// FFmpeg, which are run as commands.
std::string probeProgram(KnownReader reader) {
    switch (reader) {
        case KnownReader::Libsndfile:
            return VOXTHIN_PROBE_SNDFILE;
        case KnownReader::SdlMixer:
            return VOXTHIN_PROBE_SDL_MIXER;
        case KnownReader::SdlSound:
            return VOXTHIN_PROBE_SDL_SOUND;
        case KnownReader::Allegro:
            return VOXTHIN_PROBE_ALLEGRO;
        default:
            return {};
    }
}

// What `reader` gives of each file, by its probe in one run, or by SoX or FFmpeg decoding
// each file to 16-bit mono on standard output, all at once.
std::map<std::string, ReadBack> readBack(KnownReader reader,
                                         const std::vector<std::string>& files) {
    std::map<std::string, ReadBack> found;
    Commands commands;
    const std::string probe = probeProgram(reader);
    if (!probe.empty()) {
        std::string line = probe;
        for (const std::string& file : files) {
            line += " " + quoted(file);
        }
        commands.start(line);
        std::istringstream lines(commands.outputs().front());
        std::string text;
        while (std::getline(lines, text)) {
            const std::size_t tab = text.find('\t');
            ReadBack& back = found[text.substr(0, tab)];
            back.line = text;
            unsigned long long frames = 0;
            double rate = 0;
            int channels = 0;
            back.read = std::sscanf(text.c_str() + tab + 1, "frames %llu rate %lf channels %d",
                                    &frames, &rate, &channels) == 3;
            back.frames = frames;
            back.rate = rate;
        }
        return found;
    }
    for (const std::string& file : files) {
        commands.start(reader == KnownReader::Sox
                           ? "sox -V1 " + quoted(file) + " -t raw -e signed -b 16 -c 1 - | wc -c"
                           : "ffmpeg -nostdin -v error -i " + quoted(file) +
                                 " -ac 1 -f s16le -acodec pcm_s16le - | wc -c");
    }
    const std::vector<std::string> bytes = commands.outputs();
    for (std::size_t n = 0; n < files.size(); ++n) {
        ReadBack& back = found[files[n]];
        back.line = files[n] + ": " + bytes[n];
        const unsigned long long count = std::strtoull(bytes[n].c_str(), nullptr, 10);
        back.read = count > 0;
        back.frames = count / 2;
    }
    return found;
}

// The installed readers: every known one but ScummVM, which Debian has no library of.
const KnownReader InstalledReaders[] = {KnownReader::Libsndfile, KnownReader::Sox,
                                        KnownReader::Ffmpeg,     KnownReader::SdlMixer,
                                        KnownReader::SdlSound,   KnownReader::Allegro};

// SDL2_mixer gives the sound at the rate its mixer was opened at, 44100 Hz, converted
// from the integer rate of the time constant by SDL's own resampler: within a few frames
// of the ratio.
constexpr double SdlMixerRate = 44100.0;
constexpr std::uint64_t SdlMixerSlack = 3;

void expectReadWhole(KnownReader reader, const ReadBack& back, std::uint64_t frames, double rate) {
    ASSERT_TRUE(back.read) << back.line;
    if (reader != KnownReader::SdlMixer) {
        EXPECT_EQ(back.frames, frames) << back.line;
        return;
    }
    const auto converted = static_cast<double>(frames) * SdlMixerRate / std::floor(rate);
    EXPECT_NEAR(static_cast<double>(back.frames), converted, SdlMixerSlack) << back.line;
}

class BatchCompat : public ::testing::Test {
  protected:
    void SetUp() override {
        sources_ = structuredSources();
        for (const CompatSource& source : sources_) {
            testing::writeBytes(dir_.file(source.name), source.file);
            paths_.push_back(dir_.file(source.name));
        }
    }
    // Converts every source of the table for `reader` into a directory of its own, all in
    // one run; the targets' paths, in the table's order.
    std::vector<std::string> convertAll(KnownReader reader, BatchOptions options,
                                        const std::string& directory) {
        std::filesystem::create_directory(dir_.file(directory));
        options.sources = paths_;
        options.outputDir = dir_.file(directory);
        options.compat = reader;
        options.jobs = 0;
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        EXPECT_EQ(runBatch(options, environment), 0);
        // The one warning: the part without end, played once.
        std::string expected;
        for (const CompatSource& source : sources_) {
            if (source.endless) {
                expected += "voxthin-batch: " + dir_.file(source.name) +
                            ": warning: 1 repeated part without end written out once: a target "
                            "for " +
                            knownReaderName(reader) + " holds no repeats\n";
            }
        }
        EXPECT_EQ(testing::takeText(environment.messages), expected);
        std::fclose(environment.report);
        std::vector<std::string> targets;
        for (const CompatSource& source : sources_) {
            targets.push_back(dir_.file(directory) + "/" + source.name);
        }
        return targets;
    }

    testing::TempDir dir_;
    std::vector<CompatSource> sources_;
    std::vector<std::string> paths_;
};

TEST_F(BatchCompat, EveryTargetIsReadWholeByItsReader) {
    constexpr int Tc = 162;  // 11025 asked: 10638.298 Hz
    BatchOptions options;
    options.rate = 11025;
    for (const KnownReader reader : InstalledReaders) {
        SCOPED_TRACE(knownReaderName(reader));
        const std::vector<std::string> targets =
            convertAll(reader, options, std::string("for-") + knownReaderName(reader));
        const std::map<std::string, ReadBack> read = readBack(reader, targets);
        for (std::size_t n = 0; n < sources_.size(); ++n) {
            SCOPED_TRACE(sources_[n].name);
            const auto back = read.find(targets[n]);
            ASSERT_NE(back, read.end());
            expectReadWhole(reader, back->second,
                            expectedFrames(sources_[n], sources_[n].timeConstant < 0, Tc),
                            1000000.0 / (256 - Tc));
        }
    }
}

// 16-bit stereo targets for the readers whose form takes them, and the filter for
// 8-bit sources with --quality high: the ratio of the rates, rounded.
TEST_F(BatchCompat, SixteenBitStereoAndFilteredTargetsAreReadWhole) {
    constexpr int Tc = 162;
    for (const KnownReader reader : InstalledReaders) {
        SCOPED_TRACE(knownReaderName(reader));
        const ReaderTargetForm form = readerTargetForm(reader);
        BatchOptions options;
        options.rate = 11025;
        options.quality = ConversionQuality::High;
        const bool wide = form.sixteenBit && form.newSound && form.channels >= 2;
        if (wide) {
            options.bits = 16;
            options.channels = 2;
        }
        const std::vector<std::string> targets =
            convertAll(reader, options, std::string("wide-") + knownReaderName(reader));
        const std::map<std::string, ReadBack> read = readBack(reader, targets);
        for (std::size_t n = 0; n < sources_.size(); ++n) {
            SCOPED_TRACE(sources_[n].name);
            // A new-format target holds the rate of the time constant to the hertz.
            const double rate = wide ? std::round(1000000.0 / (256 - Tc)) : 0.0;
            const auto back = read.find(targets[n]);
            ASSERT_NE(back, read.end());
            expectReadWhole(reader, back->second, expectedFrames(sources_[n], true, Tc, rate),
                            wide ? rate : 1000000.0 / (256 - Tc));
        }
    }
}

}  // namespace
}  // namespace voxthin
