// The structure of a source kept in its target: texts, markers, a repeated part and
// silence between sound blocks, in both ways, forward and back.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"
#include "voc/voc_reader.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes range(const Bytes& samples, std::size_t from, std::size_t to) {
    return Bytes(samples.begin() + static_cast<std::ptrdiff_t>(from),
                 samples.begin() + static_cast<std::ptrdiff_t>(to));
}

// A mark as the target holds it: its kind, value, and the target samples before it.
struct Mark {
    VocPiece::Kind kind;
    std::uint32_t value;  // marker number, repeat count, silence samples
    std::string text;
    std::uint64_t position;
    bool operator==(const Mark& other) const {
        return kind == other.kind && value == other.value && text == other.text &&
               position == other.position;
    }
};

std::ostream& operator<<(std::ostream& out, const Mark& mark) {
    return out << "{kind " << static_cast<int>(mark.kind) << ", value " << mark.value << ", text '"
               << mark.text << "', at " << mark.position << "}";
}

struct Layout {
    std::vector<Mark> marks;
    Bytes sound;                              // every sample of every sound block, in order
    std::vector<TimeConstant> timeConstants;  // of the sound and silence blocks
    bool faulty = false;
};

// What a target holds, walked by hand: the layout is simple enough to need no reader.
Layout layoutOf(const Bytes& file) {
    Layout layout;
    std::size_t at = VocHeaderSize;
    while (at < file.size() && file[at] != TerminatorBlockType) {
        if (at + BlockHeaderSize > file.size()) {
            layout.faulty = true;
            break;
        }
        const std::uint8_t type = file[at];
        const std::uint32_t length = readLength24(&file[at + 1]);
        const std::size_t body = at + BlockHeaderSize;
        if (body + length > file.size()) {
            layout.faulty = true;
            break;
        }
        const auto word = [&](std::size_t from) {
            return static_cast<std::uint32_t>(file[from] | file[from + 1] << 8);
        };
        const std::uint64_t position = layout.sound.size();
        switch (type) {
            case SoundDataBlockType:
                layout.timeConstants.push_back(file[body]);
                layout.sound.insert(layout.sound.end(), file.begin() + body + 2,
                                    file.begin() + body + length);
                break;
            case SoundContinuationBlockType:
                layout.sound.insert(layout.sound.end(), file.begin() + body,
                                    file.begin() + body + length);
                break;
            case SilenceBlockType:
                layout.timeConstants.push_back(file[body + 2]);
                layout.marks.push_back({VocPiece::Kind::Silence, word(body) + 1, "", position});
                break;
            case MarkerBlockType:
                layout.marks.push_back({VocPiece::Kind::Marker, word(body), "", position});
                break;
            case TextBlockType:
                layout.marks.push_back(
                    {VocPiece::Kind::Text, 0,
                     std::string(file.begin() + body, file.begin() + body + length - 1), position});
                break;
            case RepeatStartBlockType:
                layout.marks.push_back({VocPiece::Kind::RepeatStart, word(body), "", position});
                break;
            case RepeatEndBlockType:
                layout.marks.push_back({VocPiece::Kind::RepeatEnd, 0, "", position});
                break;
            default:
                layout.faulty = true;
                return layout;
        }
        at = body + length;
    }
    layout.faulty = layout.faulty || at + 1 != file.size();
    return layout;
}

class BatchStructure : public ::testing::Test {
  protected:
    Bytes convert(const Bytes& source, std::int32_t rate, ConversionQuality quality) {
        testing::writeBytes(dir_.file("in.voc"), source);
        BatchOptions options;
        options.rate = rate;
        options.quality = quality;
        return run(options, "in.voc", "out.voc");
    }
    // Converts the file `from` of the test's directory into `to` with `options`, and
    // gives the target; messages_ and report_ hold what the run said.
    Bytes run(BatchOptions options, const std::string& from, const std::string& to,
              int status = 0) {
        options.verbose = true;
        options.sources = {dir_.file(from)};
        options.target = dir_.file(to);
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        EXPECT_EQ(runBatch(options, environment), status);
        messages_ = testing::takeText(environment.messages);
        if (status == 0) {
            EXPECT_EQ(messages_, "");
        }
        report_ = testing::takeText(environment.report);
        return status == 0 ? testing::readBytes(dir_.file(to)) : Bytes{};
    }

    testing::TempDir dir_;
    std::string messages_;
    std::string report_;
};

// Sound of 20000 samples at 8000 per second with a text, a silence of 4000 samples and a
// marker after the first 5000, a repeated part of the next 4000, and a marker at the end.
const Bytes structuredTone = makeTestTone(20000, 37);
Bytes structuredSource() {
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 131, range(structuredTone, 0, 5000));
    appendTextBlock(file, "recorded by a test");
    appendSilenceBlock(file, 4000, 131);
    appendMarkerBlock(file, 1);
    appendRepeatStartBlock(file, 3);
    appendContinuationBlock(file, range(structuredTone, 5000, 9000));
    appendRepeatEndBlock(file);
    appendSoundBlock(file, 131, range(structuredTone, 9000, 20000));
    appendMarkerBlock(file, 2);
    appendTerminator(file);
    return file;
}

// The marks of the source, at `ratio` target samples per source sample (those at the
// end after the whole sound of `soundSamples`), silence at `targetRate`.
std::vector<Mark> expectedMarks(const std::vector<Mark>& source, double ratio,
                                double sourceSilenceRate, double targetRate,
                                std::uint64_t soundSamples, std::uint64_t sourceSound) {
    std::vector<Mark> marks;
    for (Mark mark : source) {
        mark.position = mark.position == sourceSound
                            ? soundSamples
                            : static_cast<std::uint64_t>(
                                  std::llround(static_cast<double>(mark.position) * ratio));
        if (mark.kind == VocPiece::Kind::Silence) {
            mark.value = static_cast<std::uint32_t>(
                std::llround(static_cast<double>(mark.value) * targetRate / sourceSilenceRate));
        }
        marks.push_back(mark);
    }
    return marks;
}

TEST_F(BatchStructure, KeepsEveryMarkWhereItStandsInTheSoundBothWaysForwardAndBack) {
    const Bytes source = structuredSource();
    const Layout original = layoutOf(source);
    ASSERT_FALSE(original.faulty);
    ASSERT_EQ(original.marks.size(), 6u);
    ASSERT_EQ(original.sound, structuredTone);
    for (const ConversionQuality quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        SCOPED_TRACE(quality == ConversionQuality::Exact ? "exact" : "high");
        Bytes current = source;
        Layout before = original;
        double beforeRate = 8000.0;
        for (const std::int32_t rate : {11025, 8000, 22050}) {
            SCOPED_TRACE(rate);
            const Bytes target = convert(current, rate, quality);
            const Layout after = layoutOf(target);
            ASSERT_FALSE(after.faulty);
            const TimeConstant tc = timeConstantForRate(static_cast<float>(rate));
            const double targetRate = 1000000.0 / (256 - tc);
            // The exact way steps by the float ratio of the rates; the filter by their
            // ratio in double precision.
            const double ratio =
                quality == ConversionQuality::Exact
                    ? 1.0 / static_cast<double>(stepRatioFor(
                                static_cast<float>(1000000.0 / (256 - before.timeConstants[0])),
                                static_cast<float>(targetRate)))
                    : targetRate / beforeRate;
            EXPECT_EQ(after.marks, expectedMarks(before.marks, ratio, beforeRate, targetRate,
                                                 after.sound.size(), before.sound.size()));
            for (const TimeConstant blockTc : after.timeConstants) {
                EXPECT_EQ(blockTc, tc);
            }
            EXPECT_NE(report_.find("kept 2 markers, 1 text, 1 repeated part and 1 silence block"),
                      std::string::npos)
                << report_;
            if (quality == ConversionQuality::High) {
                EXPECT_NEAR(static_cast<double>(after.sound.size()),
                            static_cast<double>(before.sound.size()) * ratio, 1.0);
            } else {
                // The sound is one stream: what the single-block source of all of it gives.
                const Bytes single =
                    convert(makeVocFile(before.timeConstants[0], before.sound), rate, quality);
                const Bytes singleSound(single.begin() + VocPrefixSize, single.end() - 1);
                EXPECT_EQ(after.sound, singleSound);
            }
            current = target;
            before = after;
            beforeRate = targetRate;
        }
    }
}

// What libsndfile reads of a WAV or AIFF file: its samples as 8-bit values, rate, cue
// points and loops.
struct SoundFile {
    int rate = 0;
    Bytes samples;
    std::vector<std::pair<std::uint32_t, std::string>> cues;  // frame, label
    std::vector<std::array<std::uint32_t, 3>> loops;          // start, end, count
};

SoundFile readWithSndfile(const std::string& path) {
    SoundFile read;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) {
        return read;
    }
    read.rate = info.samplerate;
    std::vector<short> frames(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_readf_short(file, frames.data(), info.frames), info.frames);
    for (const short value : frames) {
        read.samples.push_back(static_cast<std::uint8_t>((value >> 8) + 128));
    }
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
        for (std::uint32_t n = 0; n < cues.cue_count; ++n) {
            read.cues.emplace_back(cues.cue_points[n].sample_offset, cues.cue_points[n].name);
        }
    }
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        for (int n = 0; n < instrument.loop_count; ++n) {
            read.loops.push_back(
                {instrument.loops[n].start, instrument.loops[n].end, instrument.loops[n].count});
        }
    }
    sf_close(file);
    return read;
}

// Without a rate the sound is copied: into a WAV file its markers, text and repeated part
// become labelled cue points and a loop that libsndfile reads, its silence samples; back
// in a voice file they are the blocks they were, at the time constant they had. An AIFF
// file takes them as far and gives them back.
TEST_F(BatchStructure, CarriesTheStructureThroughWavAndAiffAndBack) {
    testing::writeBytes(dir_.file("in.voc"), structuredSource());
    Bytes sound = structuredTone;
    sound.insert(sound.begin() + 5000, 4000, 128);  // the silence, as samples
    const Bytes wav = run(BatchOptions{}, "in.voc", "out.wav");
    ASSERT_FALSE(wav.empty());
    EXPECT_NE(report_.find("(a WAV file of 8-bit mono sound, the source's own rate)"),
              std::string::npos)
        << report_;
    const SoundFile read = readWithSndfile(dir_.file("out.wav"));
    EXPECT_EQ(read.rate, 8000);
    EXPECT_EQ(read.samples, sound);
    EXPECT_EQ(read.cues,
              (std::vector<std::pair<std::uint32_t, std::string>>{
                  {5000, "text: recorded by a test"}, {9000, "marker 1"}, {24000, "marker 2"}}));
    // libsndfile gives a loop's end as the sample after its last; 3 repeats play 4 times.
    EXPECT_EQ(read.loops, (std::vector<std::array<std::uint32_t, 3>>{{9000, 13000, 4}}));

    Layout expected;
    expected.sound = sound;
    expected.marks = {{VocPiece::Kind::Text, 0, "recorded by a test", 5000},
                      {VocPiece::Kind::Marker, 1, "", 9000},
                      {VocPiece::Kind::RepeatStart, 3, "", 9000},
                      {VocPiece::Kind::RepeatEnd, 0, "", 13000},
                      {VocPiece::Kind::Marker, 2, "", 24000}};
    for (const char* type : {"out.wav", "out.aiff"}) {
        SCOPED_TRACE(type);
        if (std::string(type) == "out.aiff") {
            ASSERT_FALSE(run(BatchOptions{}, "in.voc", type).empty());
            EXPECT_EQ(readWithSndfile(dir_.file(type)).samples, sound);
        }
        const Layout back = layoutOf(run(BatchOptions{}, type, "back.voc"));
        EXPECT_FALSE(back.faulty);
        EXPECT_EQ(back.sound, expected.sound);
        EXPECT_EQ(back.marks, expected.marks);
        for (const TimeConstant tc : back.timeConstants) {
            EXPECT_EQ(tc, 131);
        }
    }
}

// A FLAC file holds the text in its comment and no cue points or loops: the conversion
// says in one warning what it left out.
TEST_F(BatchStructure, NamesWhatAFlacTargetLeavesOut) {
    testing::writeBytes(dir_.file("in.voc"), structuredSource());
    BatchOptions options;
    options.verbose = true;
    options.sources = {dir_.file("in.voc")};
    options.target = dir_.file("out.flac");
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.report = std::tmpfile();
    EXPECT_EQ(runBatch(options, environment), 0);
    EXPECT_EQ(testing::takeText(environment.messages),
              "voxthin-batch: " + dir_.file("in.voc") +
                  ": warning: 2 markers and 1 repeated part left out: a FLAC file holds no cue "
                  "points or loops\n");
    EXPECT_NE(testing::takeText(environment.report)
                  .find("kept 1 text and 1 silence block where they stand"),
              std::string::npos);
    SF_INFO info{};
    SNDFILE* file = sf_open(dir_.file("out.flac").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    EXPECT_STREQ(comment, "recorded by a test");
    EXPECT_EQ(info.frames, 24000);
    sf_close(file);
}

// Loops and markers given on the command line go where their positions say, in sample
// numbers or in seconds; one that does not fit is refused with one line and no target.
TEST_F(BatchStructure, AddsTheLoopsAndMarkersGiven) {
    testing::writeBytes(dir_.file("plain.voc"), makeVocFile(131, structuredTone));
    BatchOptions options;
    for (const auto& [text, loop] : std::vector<std::pair<std::string, bool>>{
             {"1000-3000x2", true}, {"1.0-1.5", true}, {"0.25", false}, {"19000:40", false}}) {
        AddedMark mark;
        ASSERT_EQ(addedMarkProblem(text, loop, mark), "");
        options.added.push_back(mark);
    }
    const Layout added = layoutOf(run(options, "plain.voc", "added.voc"));
    EXPECT_FALSE(added.faulty);
    EXPECT_EQ(added.sound, structuredTone);
    EXPECT_EQ(added.marks,
              (std::vector<Mark>{{VocPiece::Kind::RepeatStart, 1, "", 1000},
                                 {VocPiece::Kind::Marker, 1, "", 2000},
                                 {VocPiece::Kind::RepeatEnd, 0, "", 3000},
                                 {VocPiece::Kind::RepeatStart, EndlessRepeat, "", 8000},
                                 {VocPiece::Kind::RepeatEnd, 0, "", 12000},
                                 {VocPiece::Kind::Marker, 40, "", 19000}}));

    struct Refusal {
        std::vector<std::pair<std::string, bool>> marks;
        std::string line;
    };
    const Refusal refusals[] = {
        {{{"100-20001", true}},
         "--loop=100-20001 reaches sample 20001, outside the sound of 20000 samples"},
        {{{"20000-20001", true}},
         "--loop=20000-20001 reaches sample 20000, outside the sound of 20000 samples"},
        {{{"2.6", false}}, "--marker=2.6 reaches sample 20800, outside the sound of 20000 samples"},
        {{{"100-500", true}, {"400-900", true}},
         "--loop=400-900 overlaps the repeated part from sample 100 to 500"},
        {{{"100-500", true}, {"0-5000", true}},
         "--loop=0-5000 overlaps the repeated part from sample 100 to 500"},
        {{{"1.0-1.00001", true}},
         "--loop=1.0-1.00001 holds no sample: it runs from sample 8000 to 8000"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.line);
        BatchOptions refused;
        for (const auto& [text, loop] : refusal.marks) {
            AddedMark mark;
            ASSERT_EQ(addedMarkProblem(text, loop, mark), "");
            refused.added.push_back(mark);
        }
        run(refused, "plain.voc", "refused.voc", 1);
        EXPECT_EQ(messages_,
                  "voxthin-batch: " + dir_.file("plain.voc") + ": " + refusal.line + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("refused.voc")));
    }
    // A part that overlaps the source's own repeated part is refused as well.
    testing::writeBytes(dir_.file("in.voc"), structuredSource());
    BatchOptions overSource;
    AddedMark mark;
    ASSERT_EQ(addedMarkProblem("8000-9500", true, mark), "");
    overSource.added.push_back(mark);
    run(overSource, "in.voc", "refused.voc", 1);
    EXPECT_NE(messages_.find("overlaps the repeated part from sample 5000 to 9000"),
              std::string::npos)
        << messages_;
}

// The exact way into a WAV file holds exactly the samples its voice file holds.
TEST_F(BatchStructure, TheExactWayWritesTheVoiceFilesSamplesIntoAWavFile) {
    testing::writeBytes(dir_.file("in.voc"), makeVocFile(131, structuredTone));
    BatchOptions options;
    options.rate = 11000;
    const Bytes voc = run(options, "in.voc", "out.voc");
    run(options, "in.voc", "out.wav");
    const SoundFile wav = readWithSndfile(dir_.file("out.wav"));
    EXPECT_EQ(wav.samples, Bytes(voc.begin() + VocPrefixSize, voc.end() - 1));
    EXPECT_EQ(wav.rate, 10638);  // time constant 162's 10638.298
}

}  // namespace
}  // namespace voxthin
