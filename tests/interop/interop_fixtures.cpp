// voxthin-interop-fixtures: writes the voice files of the SoX round trip into a
// directory, with the samples that each conversion must leave in its target, and a
// list of the checks for the script to make.
//
// DIR/checks, one check a line:
//   decode SOURCE SAMPLES
//       SOURCE, as SoX reads it, holds exactly the bytes of SAMPLES
//   convert SOURCE RATE plain|join TIME-CONSTANT KEPT
//       voxthin-batch --rate RATE [--join-blocks] SOURCE TARGET gives a target that
//       SoX decodes to exactly the bytes of KEPT, at the rate of TIME-CONSTANT
//   high SOURCE RATE TIME-CONSTANT
//       voxthin-batch --quality high --rate RATE SOURCE TARGET gives a target that SoX
//       and FFmpeg decode to exactly the samples of its sound block, at the rate of
//       TIME-CONSTANT
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/joined_samples.h"
#include "convert/resample_engine.h"
#include "tests/memory_samples.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace voxthin;

class NoDisplay final : public ConversionDisplay {
  public:
    void showSourceRate(std::int32_t) override {}
    void showFileSize(std::int32_t) override {}
    void showCompleted(std::int32_t) override {}
};

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// What the engine keeps of a source at a requested rate: joined, the samples of its
// blocks and the terminator; plain, every byte after the prefix.
bool keptSamples(const Bytes& file, std::int32_t rate, bool join, Bytes& kept,
                 TimeConstant& newTimeConstant) {
    Bytes afterPrefix;
    if (join) {
        MemoryByteSource source(file);
        const VocSurvey survey = surveyVocFile(source);
        if (!survey.eightBitMono || survey.exactRefusal.failed()) {
            return false;
        }
        afterPrefix.resize(exactSourceBytes(survey));
        JoinedSampleReader joined(source, survey);
        if (!joined.read(afterPrefix.data(), afterPrefix.size())) {
            return false;
        }
    } else {
        afterPrefix.assign(file.begin() + VocPrefixSize, file.end());
    }
    ConversionJob job;
    job.sourceRate = rateFromTimeConstant(file[VocTimeConstantOffset]);
    job.newTimeConstant = timeConstantForRate(static_cast<float>(rate));
    job.newRate = rateFromTimeConstant(job.newTimeConstant);
    job.stepRatio = stepRatioFor(job.sourceRate, job.newRate);
    job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + afterPrefix.size());
    job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);
    MemorySampleReader reader(std::move(afterPrefix));
    MemorySampleWriter writer;
    NoDisplay display;
    NoEscape keys;
    if (resampleChunks(job, reader, writer, display, keys) != EngineOutcome::Finished) {
        return false;
    }
    kept = writer.bytes();
    newTimeConstant = job.newTimeConstant;
    return true;
}

struct Fixture {
    std::string name;
    Bytes file;
    Bytes samples;    // what the blocks hold, joined
    bool soxReadsIt;  // no block that SoX 14.4 misreads (silence, marker) and a rate it takes
    std::vector<std::int32_t> plainRates;
    std::vector<std::int32_t> joinRates;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> all;
    const Bytes tone = makeTestTone(30000, 37);
    all.push_back(
        {"tone", makeVocFile(211, tone), tone, true, {4000, 8000, 11025, 22050, 23000}, {11025}});
    const Bytes ramp = makeRamp(20000);
    all.push_back({"ramp8000", makeVocFile(131, ramp), ramp, true, {4000, 11000, 23000}, {}});
    // An encoder that begins a new block every 1024 samples: joined with --join-blocks
    // and without it.
    all.push_back({"blocks1024",
                   makeMultiBlockVocFile(211, tone, 1024),
                   tone,
                   true,
                   {},
                   {4000, 8000, 11025, 22050, 23000}});

    Bytes texts = makeVocHeader();
    appendSoundBlock(texts, 165, Bytes(tone.begin(), tone.begin() + 7000));
    appendTextBlock(texts, "recorded for the round trip");
    appendRepeatStartBlock(texts, 2);
    appendContinuationBlock(texts, Bytes(tone.begin() + 7000, tone.begin() + 15000));
    appendRepeatEndBlock(texts);
    appendSoundBlock(texts, 165, Bytes(tone.begin() + 15000, tone.end()));
    appendTerminator(texts);
    // Its targets keep the text and the repeat, which SoX 14.4 warns about (the structure
    // test checks them): only the source is decoded.
    all.push_back({"texts", texts, tone, true, {}, {}});

    // 6.5 MB at 3906.25 samples per second, asked for 23000: the step 0.18359375 gives
    // a target of about 35 MB, a full first block and two continuation blocks. SoX
    // takes no time constant 0, so the source itself is not decoded.
    const Bytes longTone = makeTestTone(6500000, 101);
    all.push_back({"long", makeVocFile(0, longTone), longTone, false, {23000}, {}});
    return all;
}

}  // namespace

// Voice files that only --quality high converts: 16-bit stereo in a new-format block,
// and 8-bit stereo set up by an extended block.
std::vector<std::pair<std::string, Bytes>> filteredSources() {
    const Bytes tone = makeTestTone(20000, 37);
    Bytes sixteen;
    for (std::size_t n = 0; n < tone.size(); ++n) {
        const int value = (static_cast<int>(tone[n]) - 128) * 256;
        for (int channel = 0; channel < 2; ++channel) {
            const int sample = channel == 0 ? value : -value / 2;
            sixteen.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            sixteen.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    Bytes newFormat = makeVocHeader();
    appendNewSoundBlock(newFormat, 44100, 16, 2, 4, sixteen);
    appendTerminator(newFormat);
    Bytes interleaved;
    for (std::size_t n = 0; n < tone.size(); ++n) {
        interleaved.push_back(tone[n]);
        interleaved.push_back(tone[tone.size() - 1 - n]);
    }
    Bytes extended = makeVocHeader();
    appendExtendedBlock(extended, 22050.0, 2);
    appendSoundBlock(extended, 0, interleaved);
    appendTerminator(extended);
    return {{"stereo16", newFormat}, {"stereo8", extended}};
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: voxthin-interop-fixtures DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    std::ofstream checks(dir + "/checks", std::ios::trunc);
    for (const Fixture& fixture : fixtures()) {
        const std::string source = fixture.name + ".voc";
        if (!writeFile(dir + "/" + source, fixture.file)) {
            std::fprintf(stderr, "voxthin-interop-fixtures: cannot write %s\n", source.c_str());
            return 1;
        }
        if (fixture.soxReadsIt) {
            const std::string samples = fixture.name + ".samples";
            if (!writeFile(dir + "/" + samples, fixture.samples)) {
                return 1;
            }
            checks << "decode " << source << ' ' << samples << '\n';
        }
        for (const bool join : {false, true}) {
            for (const std::int32_t rate : join ? fixture.joinRates : fixture.plainRates) {
                Bytes kept;
                TimeConstant tc = 0;
                if (!keptSamples(fixture.file, rate, join, kept, tc)) {
                    std::fprintf(stderr, "voxthin-interop-fixtures: %s does not convert\n",
                                 source.c_str());
                    return 1;
                }
                const std::string keptName = fixture.name + "." + std::to_string(rate) +
                                             (join ? ".join" : ".plain") + ".kept";
                if (!writeFile(dir + "/" + keptName, kept)) {
                    return 1;
                }
                checks << "convert " << source << ' ' << rate << ' ' << (join ? "join" : "plain")
                       << ' ' << static_cast<unsigned>(tc) << ' ' << keptName << '\n';
            }
        }
    }
    auto high = [&](const std::string& source, std::int32_t rate) {
        checks << "high " << source << ' ' << rate << ' '
               << static_cast<unsigned>(timeConstantForRate(static_cast<float>(rate))) << '\n';
    };
    for (const auto& [name, file] : filteredSources()) {
        if (!writeFile(dir + "/" + name + ".voc", file)) {
            return 1;
        }
        high(name + ".voc", 11025);
    }
    high("tone.voc", 8000);
    high("ramp8000.voc", 22050);
    // 35 million samples: a full first block and two continuation blocks.
    high("long.voc", 23000);
    checks.close();
    return checks ? 0 : 1;
}
