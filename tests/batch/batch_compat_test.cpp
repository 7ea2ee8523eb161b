// Targets for one reader of voice files (--compat), at the edges of real use: for each
// installed reader, every target made of a table of structured sources (repeats with
// counts and one without end, silence, markers, texts, several rates, 16-bit, stereo) is
// read whole by that reader, as many frames as the source plays at the ratio of the
// rates; a target longer than a one-block reader reads is refused before it exists; and
// what the run says.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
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

// A WAV file of 4000 frames of 16-bit mono at 8000 Hz, a loop from frame 1000 up to 2000
// that plays 3 times and a cue point, written by libsndfile into memory.
Bytes loopedWav() {
    struct Memory {
        Bytes bytes;
        sf_count_t position = 0;
    } memory;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) {
        return static_cast<sf_count_t>(static_cast<Memory*>(data)->bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        Memory& m = *static_cast<Memory*>(data);
        m.position = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? m.position + offset
                                          : static_cast<sf_count_t>(m.bytes.size()) + offset;
        return m.position;
    };
    io.read = [](void* to, sf_count_t count, void* data) {
        Memory& m = *static_cast<Memory*>(data);
        const sf_count_t left = static_cast<sf_count_t>(m.bytes.size()) - m.position;
        const sf_count_t got = std::max<sf_count_t>(0, std::min(count, left));
        std::memcpy(to, m.bytes.data() + m.position, static_cast<std::size_t>(got));
        m.position += got;
        return got;
    };
    io.write = [](const void* from, sf_count_t count, void* data) {
        Memory& m = *static_cast<Memory*>(data);
        const auto end = static_cast<std::size_t>(m.position + count);
        if (m.bytes.size() < end) {
            m.bytes.resize(end);
        }
        std::memcpy(m.bytes.data() + m.position, from, static_cast<std::size_t>(count));
        m.position += count;
        return count;
    };
    io.tell = [](void* data) { return static_cast<Memory*>(data)->position; };
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) {
        return {};
    }
    SF_INSTRUMENT instrument{};
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 1000, 2000, 3};
    EXPECT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    SF_CUES cues{};
    cues.cue_count = 1;
    cues.cue_points[0].indx = 1;
    cues.cue_points[0].sample_offset = 3000;
    EXPECT_EQ(sf_command(file, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
    std::vector<short> frames;
    for (const std::uint8_t value : makeTestTone(4000, 40)) {
        frames.push_back(static_cast<short>((value - 128) * 256));
    }
    EXPECT_EQ(sf_writef_short(file, frames.data(), 4000), 4000);
    sf_close(file);
    return memory.bytes;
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
    {
        // A WAV file of 4000 frames at 8000 Hz whose loop of 1000 plays 3 times, and a cue
        // point, as libsndfile writes them: the filter reads it.
        CompatSource source{"looped8k.wav", loopedWav(), 4000 + 2 * 1000};
        source.rate = 8000;
        sources.push_back(source);
    }
    {
        // An old game's file at 10000 Hz: a VTLK container, another header text and version
        // 1.00; a part of 500 repeated once whose end has no length; a last sound block of
        // length 0. The target has a header of its own.
        CompatSource source{"oddgame10k.voc", {}, 1000 + 2 * 500 + 700, 156};
        Bytes file = makeVocHeader();
        std::copy_n("BullShit", 8, file.begin());
        file[22] = 0x00;  // 1.00, with its check word
        file[23] = 0x01;
        file[24] = static_cast<std::uint8_t>((~0x0100 + 0x1234) & 0xFF);
        file[25] = static_cast<std::uint8_t>(((~0x0100 + 0x1234) >> 8) & 0xFF);
        appendSoundBlock(file, 156, samplesOf(tone, 0, 1000));
        appendRepeatStartBlock(file, 1);
        appendContinuationBlock(file, samplesOf(tone, 1000, 1500));
        file.push_back(7);
        const std::size_t lengthZero = file.size();
        appendSoundBlock(file, 156, samplesOf(tone, 1500, 2200));
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(lengthZero) + 1, 3, 0);
        appendTerminator(file);
        const std::uint32_t size = static_cast<std::uint32_t>(file.size() + 8);
        source.file = {'V',
                       'T',
                       'L',
                       'K',
                       static_cast<std::uint8_t>(size >> 24),
                       static_cast<std::uint8_t>(size >> 16),
                       static_cast<std::uint8_t>(size >> 8),
                       static_cast<std::uint8_t>(size)};
        source.file.insert(source.file.end(), file.begin(), file.end());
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

// Reads the bytes of `file`'s `.s16` beside it, as FFmpeg decoded them.
std::uint64_t decodedBytes(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file + ".s16", error);
    return error ? 0 : size;
}

// What each reader gives of its files, every reader's at once: by its probe in one run
// for all of them (SDL2_mixer's a run for each file, as it waits a while for each); by SoX
// decoding each file to 16-bit mono on standard output; by FFmpeg decoding all of them in
// one run, each into a file of 16-bit mono beside it.
using ReaderFiles = std::vector<std::pair<KnownReader, std::vector<std::string>>>;
std::map<std::string, ReadBack> readBack(const ReaderFiles& readers) {
    Commands commands;
    for (const auto& [reader, files] : readers) {
        const std::string probe = probeProgram(reader);
        if (!probe.empty()) {
            const bool each = reader == KnownReader::SdlMixer;
            for (std::size_t n = 0; n < files.size(); n += each ? 1 : files.size()) {
                std::string line = probe;
                for (std::size_t at = n; at < (each ? n + 1 : files.size()); ++at) {
                    line += " " + quoted(files[at]);
                }
                commands.start(line);
            }
        } else if (reader == KnownReader::Sox) {
            for (const std::string& file : files) {
                commands.start("sox -V1 " + quoted(file) +
                               " -t raw -e signed -b 16 -c 1 - | wc -c");
            }
        } else {
            std::string line = "ffmpeg -nostdin -v error -y";
            std::string outputs;
            for (std::size_t n = 0; n < files.size(); ++n) {
                line += " -i " + quoted(files[n]);
                outputs += " -map " + std::to_string(n) + ":a -ac 1 -f s16le -acodec pcm_s16le " +
                           quoted(files[n] + ".s16");
            }
            commands.start(line + outputs);
        }
    }
    const std::vector<std::string> outputs = commands.outputs();
    std::map<std::string, ReadBack> found;
    std::size_t next = 0;
    auto frames16 = [&](const std::string& file, std::uint64_t bytes) {
        ReadBack& back = found[file];
        back.line = file + ": " + std::to_string(bytes) + " bytes of 16-bit mono";
        back.read = bytes > 0;
        back.frames = bytes / 2;
    };
    for (const auto& [reader, files] : readers) {
        if (!probeProgram(reader).empty()) {
            const std::size_t runs = reader == KnownReader::SdlMixer ? files.size() : 1;
            for (std::size_t run = 0; run < runs; ++run) {
                std::istringstream lines(outputs[next++]);
                std::string text;
                while (std::getline(lines, text)) {
                    const std::size_t tab = text.find('\t');
                    ReadBack& back = found[text.substr(0, tab)];
                    back.line = text;
                    unsigned long long frames = 0;
                    double rate = 0;
                    int channels = 0;
                    back.read =
                        std::sscanf(text.c_str() + tab + 1, "frames %llu rate %lf channels %d",
                                    &frames, &rate, &channels) == 3;
                    back.frames = frames;
                    back.rate = rate;
                }
            }
        } else if (reader == KnownReader::Sox) {
            for (const std::string& file : files) {
                frames16(file, std::strtoull(outputs[next++].c_str(), nullptr, 10));
            }
        } else {
            ++next;
            for (const std::string& file : files) {
                frames16(file, decodedBytes(file));
            }
        }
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

// voxthin-info --check=READER says of every target that the reader plays it whole.
void expectCheckedWhole(KnownReader reader, const std::vector<std::string>& targets) {
    std::string command = std::string(VOXTHIN_INFO) + " --check=" + knownReaderName(reader);
    for (const std::string& target : targets) {
        command += " " + quoted(target);
    }
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    EXPECT_EQ(pclose(pipe), 0) << text;
    const std::string whole = std::string("  ") + knownReaderName(reader) + ": plays whole\n";
    std::size_t count = 0;
    for (std::size_t at = text.find(whole); at != std::string::npos;
         at = text.find(whole, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, targets.size()) << text;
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
            targets.push_back(targetInDirectory(dir_.file(directory), source.name));
        }
        return targets;
    }

    testing::TempDir dir_;
    std::vector<CompatSource> sources_;
    std::vector<std::string> paths_;
};

// For each reader, two runs over the table: the default 8-bit mono targets at 11025 asked
// (10638.298 Hz), the exact way's where it converts; and the filter's (--quality high),
// 16-bit stereo for the readers whose form takes them, at the ratio of the rates rounded.
TEST_F(BatchCompat, EveryTargetIsReadWholeByItsReader) {
    constexpr int Tc = 162;
    const double tcRate = 1000000.0 / (256 - Tc);
    struct Expected {
        KnownReader reader;
        std::uint64_t frames;
        double rate;
    };
    std::map<std::string, Expected> expected;
    ReaderFiles files;
    for (const KnownReader reader : InstalledReaders) {
        SCOPED_TRACE(knownReaderName(reader));
        const std::string name = knownReaderName(reader);
        BatchOptions options;
        options.rate = 11025;
        std::vector<std::string> targets = convertAll(reader, options, "for-" + name);
        for (std::size_t n = 0; n < sources_.size(); ++n) {
            const bool filtered = sources_[n].timeConstant < 0;
            expected[targets[n]] = {reader, expectedFrames(sources_[n], filtered, Tc), tcRate};
        }
        const ReaderTargetForm form = readerTargetForm(reader);
        options.quality = ConversionQuality::High;
        const bool wide = form.sixteenBit && form.newSound && form.channels >= 2;
        if (wide) {
            options.bits = 16;
            options.channels = 2;
        }
        // A new-format target holds the rate of the time constant to the hertz.
        const double rate = wide ? std::round(tcRate) : tcRate;
        const std::vector<std::string> filtered = convertAll(reader, options, "high-" + name);
        for (std::size_t n = 0; n < sources_.size(); ++n) {
            expected[filtered[n]] = {
                reader, expectedFrames(sources_[n], true, Tc, wide ? rate : 0.0), rate};
        }
        targets.insert(targets.end(), filtered.begin(), filtered.end());
        expectCheckedWhole(reader, targets);
        files.emplace_back(reader, targets);
    }
    const std::map<std::string, ReadBack> read = readBack(files);
    for (const auto& [target, what] : expected) {
        SCOPED_TRACE(target);
        const auto back = read.find(target);
        ASSERT_NE(back, read.end());
        expectReadWhole(what.reader, back->second, what.frames, what.rate);
    }
}

// One run of a single SOURCE TARGET pair in the test's directory: its status, and what it
// said on standard error and (-v) standard output.
struct OneRun {
    int status = -1;
    std::string messages;
    std::string report;
};

OneRun runOne(BatchOptions options, const std::string& source, const std::string& target) {
    options.sources = {source};
    options.target = target;
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.report = std::tmpfile();
    OneRun run;
    run.status = runBatch(options, environment);
    run.messages = testing::takeText(environment.messages);
    run.report = testing::takeText(environment.report);
    return run;
}

// A source at 8000 Hz that plays `before` frames and then a part of `part` frames
// `plays` times: a small file of a long sound.
Bytes longPlayingSource(std::size_t before, std::size_t part, std::uint16_t plays) {
    const Bytes tone = makeTestTone(before + part, 37);
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 131, samplesOf(tone, 0, before));
    appendRepeatStartBlock(file, static_cast<std::uint16_t>(plays - 1));
    appendContinuationBlock(file, samplesOf(tone, before, before + part));
    appendRepeatEndBlock(file);
    appendTerminator(file);
    return file;
}

// libsndfile reads one sound block: a target of more samples than a type 1 block holds,
// 16,777,213, is refused with its count before anything is written, whichever way would
// convert it; one of exactly that many is written and read whole. A reader of several
// sound blocks gets more of them, one of continuation blocks those.
TEST(BatchCompatLimits, ATargetLongerThanTheOneBlockItsReaderReadsIsRefusedBeforeItExists) {
    testing::TempDir dir;
    const std::string source = dir.file("long.voc");
    // 1 frame, then 9999 played 2000 times: 19,998,001 frames.
    testing::writeBytes(source, longPlayingSource(1, 9999, 2000));
    const std::uint64_t played = 1 + 9999 * 2000;
    const std::uint64_t exact =
        exactPicks(rateOfTimeConstant(131) / rateOfTimeConstant(162), played + 1);
    const auto filtered = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(played) * (1000000.0 / 94) / 8000.0));
    for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        SCOPED_TRACE(quality == ConversionQuality::Exact ? "exact" : "high");
        BatchOptions options;
        options.rate = 11025;
        options.quality = quality;
        options.compat = KnownReader::Libsndfile;
        const OneRun run = runOne(options, source, dir.file("out.voc"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.messages,
                  "voxthin-batch: " + source + ": its target for libsndfile would hold " +
                      std::to_string(quality == ConversionQuality::Exact ? exact : filtered) +
                      " samples, more than the 16777213 of the one sound block that libsndfile "
                      "reads; nothing is written\n");
        EXPECT_EQ(testing::entryNames(dir.path()), std::vector<std::string>{"long.voc"});
    }

    // Its own rate, copied: exactly the samples played. 1 + 12 * 1398101 = 16,777,213.
    const std::string fits = dir.file("fits.voc");
    const std::string over = dir.file("over.voc");
    testing::writeBytes(fits, longPlayingSource(1, 1398101, 12));
    testing::writeBytes(over, longPlayingSource(2, 1398101, 12));
    BatchOptions options;
    options.compat = KnownReader::Libsndfile;
    OneRun run = runOne(options, over, dir.file("over-out.voc"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.messages, "voxthin-batch: " + over +
                                ": its target for libsndfile would hold 16777214 samples, more "
                                "than the 16777213 of the one sound block that libsndfile reads; "
                                "nothing is written\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("over-out.voc")));
    run = runOne(options, fits, dir.file("fits-out.voc"));
    EXPECT_EQ(run.status, 0) << run.messages;
    const std::map<std::string, ReadBack> read =
        readBack({{KnownReader::Libsndfile, {dir.file("fits-out.voc")}}});
    ASSERT_EQ(read.count(dir.file("fits-out.voc")), 1u);
    expectReadWhole(KnownReader::Libsndfile, read.at(dir.file("fits-out.voc")), 16777213, 8000);
    expectCheckedWhole(KnownReader::Libsndfile, {dir.file("fits-out.voc")});

    // ScummVM reads several sound blocks but no continuation: the long target is of type
    // 1 blocks. Allegro reads continuations after its one sound block.
    for (const KnownReader reader : {KnownReader::Scummvm, KnownReader::Allegro}) {
        SCOPED_TRACE(knownReaderName(reader));
        BatchOptions several;
        several.rate = 11025;
        several.compat = reader;
        const std::string target = dir.file(std::string(knownReaderName(reader)) + ".voc");
        EXPECT_EQ(runOne(several, source, target).status, 0);
        expectCheckedWhole(reader, {target});
        if (reader == KnownReader::Allegro) {
            const std::map<std::string, ReadBack> long_ = readBack({{reader, {target}}});
            ASSERT_EQ(long_.count(target), 1u);
            expectReadWhole(reader, long_.at(target), exact, 1000000.0 / 94);
        }
        std::filesystem::remove(target);
    }
}

// The target of a source played out is that of the single-block file of the sound it
// plays, byte for byte: the exact way converts the played sound as it converts any; a
// loop given on the command line is played out too. -v says what became of the
// structure; a source without one gives the very target it gives without --compat.
TEST(BatchCompatWords, PlaysOutTheStructureAsTheExactWayConvertsASingleBlockFileOfIt) {
    testing::TempDir dir;
    const CompatSource loops = structuredSources().front();
    testing::writeBytes(dir.file(loops.name), loops.file);
    const Bytes tone = makeTestTone(20000, 37);
    Bytes played = samplesOf(tone, 0, 3000);
    for (int play = 0; play < 4; ++play) {
        played.insert(played.end(), tone.begin() + 3000, tone.begin() + 4000);
    }
    played.insert(played.end(), 2000, 128);
    played.insert(played.end(), tone.begin() + 4000, tone.begin() + 6000);
    testing::writeBytes(dir.file("single.voc"), makeVocFile(131, played));

    BatchOptions options;
    options.rate = 11025;
    options.verbose = true;
    OneRun single = runOne(options, dir.file("single.voc"), dir.file("single-out.voc"));
    ASSERT_EQ(single.status, 0);
    options.compat = KnownReader::Sox;
    const OneRun run = runOne(options, dir.file(loops.name), dir.file("out.voc"));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(testing::readBytes(dir.file("out.voc")),
              testing::readBytes(dir.file("single-out.voc")));
    EXPECT_EQ(testing::sortedLines(run.report),
              testing::sortedLines(
                  dir.file(loops.name) + " -> " + dir.file("out.voc") +
                  ": 8000.000 -> 10638.298 samples per second (time constant 162, for 11025 "
                  "asked), 11000 -> 14627 samples\n" +
                  dir.file("out.voc") +
                  ": for sox, 1 repeated part written out as it plays; 1 silence block as "
                  "samples; 2 markers and 1 text left out\n" +
                  "1 converted, 0 skipped, 0 failed in 0.0 s\n"));

    // A loop added to a single-block file: 0 to 1000 played three times.
    AddedMark loop;
    ASSERT_EQ(addedMarkProblem("0-1000x3", true, loop), "");
    BatchOptions looped = options;
    looped.added = {loop};
    Bytes thrice = samplesOf(played, 0, 1000);
    thrice.insert(thrice.end(), played.begin(), played.end());
    thrice.insert(thrice.begin(), played.begin(), played.begin() + 1000);
    testing::writeBytes(dir.file("thrice.voc"), makeVocFile(131, thrice));
    options.compat.reset();
    ASSERT_EQ(runOne(options, dir.file("thrice.voc"), dir.file("thrice-out.voc")).status, 0);
    const OneRun added = runOne(looped, dir.file("single.voc"), dir.file("added-out.voc"));
    ASSERT_EQ(added.status, 0);
    EXPECT_NE(
        added.report.find("added-out.voc: for sox, 1 repeated part written out as it plays\n"),
        std::string::npos)
        << added.report;
    EXPECT_EQ(testing::readBytes(dir.file("added-out.voc")),
              testing::readBytes(dir.file("thrice-out.voc")));

    // Nothing to play out: the bytes of a plain conversion, and no line about it.
    const OneRun plain = runOne(options, dir.file("single.voc"), dir.file("plain.voc"));
    options.compat = KnownReader::Libsndfile;
    const OneRun compat = runOne(options, dir.file("single.voc"), dir.file("compat.voc"));
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(compat.status, 0);
    EXPECT_EQ(testing::readBytes(dir.file("compat.voc")),
              testing::readBytes(dir.file("plain.voc")));
    EXPECT_EQ(compat.report.find("for libsndfile"), std::string::npos) << compat.report;
}

// The same at the edges of the read-ahead's pieces (ReadAheadReader::PieceBytes) and of
// seeded random lengths: a part of the sound before a repeated one, the part played one to
// four times, silence of its rate after it and more sound, each length within a few bytes
// of a multiple of a piece or anywhere; both ways, each target that of the single-block
// file of the played sound.
TEST(BatchCompatWords, PlaysOutLoopsAtTheEdgesOfTheReadAheadsPiecesAsASingleBlockFileOfThem) {
    testing::TempDir dir;
    constexpr std::size_t Piece = 1 << 18;
    std::mt19937 random(20261231);
    auto length = [&](bool nearEdge) {
        if (!nearEdge) {
            return std::uniform_int_distribution<std::size_t>(1, 3 * Piece)(random);
        }
        const std::size_t pieces = std::uniform_int_distribution<std::size_t>(0, 2)(random);
        const int off = std::uniform_int_distribution<int>(-2, 2)(random);
        return static_cast<std::size_t>(std::max<long>(
            1, static_cast<long>(pieces * Piece) + off - static_cast<long>(VocPrefixSize)));
    };
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        const bool nearEdge = trial % 2 == 0;
        const std::size_t before = length(nearEdge);
        const std::size_t part = length(nearEdge);
        const std::size_t silence = std::uniform_int_distribution<std::size_t>(1, 65536)(random);
        const std::size_t after = length(nearEdge);
        const auto plays = static_cast<std::uint16_t>(1 + trial % 4);
        const Bytes tone = makeTestTone(before + part + after, 41);
        Bytes file = makeVocHeader();
        appendSoundBlock(file, 131, samplesOf(tone, 0, before));
        appendRepeatStartBlock(file, static_cast<std::uint16_t>(plays - 1));
        appendContinuationBlock(file, samplesOf(tone, before, before + part));
        appendRepeatEndBlock(file);
        appendSilenceBlock(file, static_cast<std::uint32_t>(silence), 131);
        appendSoundBlock(file, 131, samplesOf(tone, before + part, before + part + after));
        appendTerminator(file);
        testing::writeBytes(dir.file("looped.voc"), file);
        Bytes played = samplesOf(tone, 0, before);
        for (int play = 0; play < plays; ++play) {
            played.insert(played.end(), tone.begin() + static_cast<std::ptrdiff_t>(before),
                          tone.begin() + static_cast<std::ptrdiff_t>(before + part));
        }
        played.insert(played.end(), silence, 128);
        played.insert(played.end(), tone.begin() + static_cast<std::ptrdiff_t>(before + part),
                      tone.end());
        testing::writeBytes(dir.file("single.voc"), makeVocFile(131, played));
        for (const ConversionQuality quality :
             {ConversionQuality::Exact, ConversionQuality::High}) {
            BatchOptions options;
            options.rate = 11025;
            options.quality = quality;
            ASSERT_EQ(runOne(options, dir.file("single.voc"), dir.file("single-out.voc")).status,
                      0);
            options.compat = KnownReader::Sox;
            const OneRun run = runOne(options, dir.file("looped.voc"), dir.file("out.voc"));
            ASSERT_EQ(run.status, 0) << run.messages;
            EXPECT_EQ(testing::readBytes(dir.file("out.voc")),
                      testing::readBytes(dir.file("single-out.voc")))
                << "before " << before << ", part " << part << " x" << plays << ", silence "
                << silence << ", after " << after
                << (quality == ConversionQuality::High ? ", high" : ", exact");
        }
    }
}

// Without --rate a target keeps its source's rate: for a reader that takes rates of time
// constants only, a source of none gets the nearest one's, and the filter converts it.
TEST(BatchCompatRates, ARateOfNoTimeConstantBecomesTheNearestForAReaderOfTimeConstants) {
    testing::TempDir dir;
    KnownReader reader = KnownReader::Libsndfile;
    bool found = false;
    for (const KnownReader each : InstalledReaders) {
        if (!readerTargetForm(each).exactRate) {
            reader = each;
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "every installed reader takes rates to the hertz";
    SCOPED_TRACE(knownReaderName(reader));
    std::vector<CompatSource> sources = structuredSources();
    const CompatSource& stereo = sources[5];
    ASSERT_EQ(stereo.name, "stereo22k.voc");
    testing::writeBytes(dir.file(stereo.name), stereo.file);
    BatchOptions options;
    options.compat = reader;
    const std::string target = dir.file("kept.voc");
    const OneRun run = runOne(options, dir.file(stereo.name), target);
    ASSERT_EQ(run.status, 0) << run.messages;
    constexpr int Nearest = 211;  // 22222.222 Hz, nearest 22050
    const Bytes written = testing::readBytes(target);
    ASSERT_GT(written.size(), VocPrefixSize);
    EXPECT_EQ(written[VocBlockTypeOffset], SoundDataBlockType);
    EXPECT_EQ(written[VocTimeConstantOffset], Nearest);
    expectCheckedWhole(reader, {target});
    const std::map<std::string, ReadBack> read = readBack({{reader, {target}}});
    ASSERT_EQ(read.count(target), 1u);
    expectReadWhole(reader, read.at(target), expectedFrames(stereo, true, Nearest),
                    1000000.0 / (256 - Nearest));
}

}  // namespace
}  // namespace voxthin
