// The structure of a source kept in its target: texts, markers, a repeated part and
// silence between sound blocks, in both ways, forward and back.
#include <gtest/gtest.h>

#include <cmath>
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
        options.verbose = true;
        options.sources = {dir_.file("in.voc")};
        options.target = dir_.file("out.voc");
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        environment.report = std::tmpfile();
        EXPECT_EQ(runBatch(options, environment), 0);
        EXPECT_EQ(testing::takeText(environment.messages), "");
        report_ = testing::takeText(environment.report);
        return testing::readBytes(dir_.file("out.voc"));
    }

    testing::TempDir dir_;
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

}  // namespace
}  // namespace voxthin
