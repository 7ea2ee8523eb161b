#include "info/voc_picture.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "info_child.h"
#include "looped_wav.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;

// The marks of pictures as Python's XML parser reads them (svg_marks.py), one object for
// each file: a picture that is no well-formed XML fails the test.
std::vector<nlohmann::json> marksOfFiles(const std::vector<std::string>& paths) {
    std::string command = std::string(VOXTHIN_PYTHON) + " -B '" + SVG_MARKS_SCRIPT + "'";
    for (const std::string& path : paths) {
        command += " '" + path + "'";
    }
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen: " << std::strerror(errno);
        return std::vector<nlohmann::json>(paths.size());
    }
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << "Python's XML parser (" << VOXTHIN_PYTHON
                      << ", Debian package python3) refuses a picture: " << output;
        return std::vector<nlohmann::json>(paths.size());
    }
    return nlohmann::json::parse(output).get<std::vector<nlohmann::json>>();
}

nlohmann::json marksOfFile(const std::string& path) {
    return marksOfFiles({path}).at(0);
}

// The same of pictures held in memory.
std::vector<nlohmann::json> marksOf(const std::vector<std::string>& pictures) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (const std::string& svg : pictures) {
        paths.push_back(dir.file(std::to_string(paths.size()) + ".svg"));
        testing::writeBytes(paths.back(), std::vector<std::uint8_t>(svg.begin(), svg.end()));
    }
    return marksOfFiles(paths);
}

// The marks of `kind`, in document order.
std::vector<nlohmann::json> marksOfKind(const nlohmann::json& picture, const std::string& kind) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& mark : picture["marks"]) {
        if (mark["class"] == kind) {
            found.push_back(mark);
        }
    }
    return found;
}

// The x of `seconds` in a picture of `total` seconds: the time runs 1000 pixels from x 64.
double xAt(double seconds, double total) {
    return 64.0 + seconds / total * 1000.0;
}
// The y of `value` (full scale 1) in lane `lane`: lanes of 160 pixels, 10 apart, from y 76,
// full scale 2 pixels within.
double yAt(unsigned lane, double value) {
    return 76.0 + lane * 170.0 + 80.0 - value * 78.0;
}

StructureMark markAt(StructureMark::Kind kind, std::uint64_t position, std::uint16_t value = 0) {
    StructureMark mark;
    mark.kind = kind;
    mark.position = position;
    mark.value = value;
    return mark;
}
StructureMark silenceAt(std::uint64_t position, std::uint32_t samples, double rate) {
    StructureMark mark = markAt(StructureMark::Kind::Silence, position);
    mark.silenceSamples = samples;
    mark.silenceRate = rate;
    return mark;
}
StructureMark textAt(std::uint64_t position, const std::string& text) {
    StructureMark mark = markAt(StructureMark::Kind::Text, position);
    mark.text = text;
    return mark;
}

// `frames` frames of a sine of half full scale, ten frames short of 0 at every end of
// a period of 100 (so that a whole number of periods starts and stops near silence),
// moved by `offset`; `channels` of them with the second at `second` throughout.
std::vector<float> sineFrames(std::size_t frames, float offset = 0.0f, unsigned channels = 1,
                              float second = 0.0f) {
    std::vector<float> samples;
    for (std::size_t n = 0; n < frames; ++n) {
        samples.push_back(offset + 0.5f * static_cast<float>(std::sin(
                                              2.0 * M_PI * static_cast<double>(n) / 100.0)));
        if (channels == 2) {
            samples.push_back(second);
        }
    }
    return samples;
}

// The labels of repeated parts: "×3" for one that plays 3 times, "∞" for one without end.
const std::string Times = "\xC3\x97";
const std::string Endless = "\xE2\x88\x9E";

// A mark a picture should hold: its class, x, label, and y where it matters.
struct Expected {
    std::string kind;
    double x;
    std::string label;
    double y = std::numeric_limits<double>::quiet_NaN();
};

struct PictureRow {
    const char* what;
    unsigned channels;
    unsigned bits;
    std::vector<float> samples;  // interleaved
    std::vector<StructureMark> marks;
    std::vector<BlockStart> blocks;
    std::vector<Expected> expected;   // of the classes in CheckedKinds, in any order
    std::vector<std::string> titles;  // words that some mark's title holds
};

const char* const CheckedKinds[] = {"block", "marker", "text", "repeat", "silence", "dc", "click"};

std::string pictureOf(const PictureRow& row, double rate) {
    PictureFacts facts;
    facts.name = std::string("T.VOC");
    facts.rate = rate;
    facts.channels = row.channels;
    facts.bits = row.bits;
    facts.frames = row.samples.size() / row.channels;
    facts.marks = row.marks;
    for (const BlockStart& start : row.blocks) {
        facts.blocks.add(start);
    }
    const PictureTimeline timeline(facts.marks, facts.frames, rate);
    WaveformColumns columns(timeline, row.channels, edgeFramesOf(facts.marks, facts.frames));
    columns.add(row.samples.data(), facts.frames);
    facts.waveform = columns.finish();
    return pictureSvg(facts);
}

// Small surveys, each of 1000 frames at 1000 per second: without silence, frame F stands
// at x 64 + F. Each mark stands at the x of its sample position, with its label.
TEST(PictureSvg, MarksEachPartOfTheSoundWhereItStands) {
    constexpr double Rate = 1000.0;
    const double silent = 1.5;  // seconds of the row with half a second of silence
    using Kind = StructureMark::Kind;
    const PictureRow rows[] = {
        {"one block",
         1,
         8,
         sineFrames(1000),
         {},
         {{0, 26, 0}},
         {{"block", 64, "0"}, {"dc", 64, "DC 0", yAt(0, 0.0)}},
         {"block 0 at offset 26: sound from sample 0"}},
        {"a marker",
         1,
         8,
         sineFrames(1000),
         {markAt(Kind::Marker, 250, 7)},
         {{0, 26, 0}},
         {{"block", 64, "0"}, {"marker", 314, "7"}, {"dc", 64, "DC 0"}},
         {"marker 7 at sample 250"}},
        {"a repeat with a count and an endless one",
         1,
         8,
         sineFrames(1000),
         {markAt(Kind::RepeatStart, 200, 2), markAt(Kind::RepeatEnd, 400),
          markAt(Kind::RepeatStart, 600, EndlessRepeat), markAt(Kind::RepeatEnd, 800)},
         {},
         {{"repeat", 264, Times + "3"}, {"repeat", 664, Endless}, {"dc", 64, "DC 0"}},
         {"repeated part, plays 3 times", "repeated part, without end"}},
        // The second part has no end: it repeats from the end of the sound, near 0, to
        // its start at the sine's top.
        {"repeats whose ends jump far from their starts",
         1,
         8,
         sineFrames(1000),
         {markAt(Kind::RepeatStart, 100, 1), markAt(Kind::RepeatEnd, 125),
          markAt(Kind::RepeatStart, 925, 4)},
         {},
         {{"repeat", 164, Times + "2"},
          {"repeat", 989, Times + "5"},
          {"dc", 64, "DC 0"},
          {"click", 189, "", yAt(0, 0.5 * std::sin(2.0 * M_PI * 124 / 100.0))},
          {"click", 1064, "", yAt(0, 0.5 * std::sin(2.0 * M_PI * 999 / 100.0))}},
         {"the repeated part's end jumps by -64 levels to its start at sample 100",
          "the repeated part's end jumps by +68 levels to its start at sample 925"}},
        // Half a second of silence halfway: the second half of the sound comes after it,
        // and of two markers at its place the one before it in the file stands before it.
        {"silence",
         1,
         8,
         sineFrames(1000),
         {markAt(Kind::Marker, 500, 1), silenceAt(500, 2000, 4000.0), markAt(Kind::Marker, 500, 2)},
         {{0, 26, 0}, {4, 2040, 500}},
         {{"block", 64, "0"},
          {"block", xAt(1.0, silent), "4"},
          {"marker", xAt(0.5, silent), "1"},
          {"marker", xAt(1.0, silent), "2"},
          {"silence", xAt(0.5, silent), "0.500 s"},
          {"dc", 64, "DC 0"}},
         {"silence, 0.500 s"}},
        // Left a sine, right a constant quarter of full scale: it starts and stops there.
        {"stereo",
         2,
         16,
         sineFrames(1000, 0.0f, 2, 0.25f),
         {},
         {},
         {{"dc", 64, "DC 0", yAt(0, 0.0)},
          {"dc", 64, "DC +8192", yAt(1, 0.25)},
          {"click", 64, "", yAt(1, 0.25)},
          {"click", 1064, "", yAt(1, 0.25)}},
         {"right: the sound starts at +8192 levels at sample 0",
          "right: the sound stops at +8192 levels after sample 999"}},
        {"a DC offset",
         1,
         8,
         sineFrames(1000, 22.0f / 128.0f),
         {},
         {},
         {{"dc", 64, "DC +22", yAt(0, 22.0 / 128.0)},
          {"click", 64, "", yAt(0, 22.0 / 128.0)},
          {"click", 1064, "", yAt(0, 22.0 / 128.0 + 0.5 * std::sin(2.0 * M_PI * 999 / 100.0))}},
         {"mono: the mean of the sound, DC +22 levels of 8 bits"}},
        // Markup characters, a byte that is no UTF-8, a control character and U+FFFE,
        // which XML does not take; and a text too long for its label.
        {"texts of any bytes",
         1,
         8,
         sineFrames(1000),
         {textAt(100, "<&\"\xFF\x01\xEF\xBF\xBE\xC3\xA9"), textAt(600, std::string(30, 'a'))},
         {},
         {{"text", 164, "<&\"\\xff\\x01\\xef\\xbf\\xbe\xC3\xA9"},
          {"text", 664, std::string(24, 'a') + "..."},
          {"dc", 64, "DC 0"}},
         {"text \"<&\"\\xff\\x01\\xef\\xbf\\xbe\xC3\xA9\" at sample 100",
          "text \"" + std::string(30, 'a') + "\" at sample 600"}},
    };
    std::vector<std::string> svgs;
    for (const PictureRow& row : rows) {
        svgs.push_back(pictureOf(row, Rate));
    }
    const std::vector<nlohmann::json> pictures = marksOf(svgs);
    for (std::size_t at = 0; at < svgs.size(); ++at) {
        const PictureRow& row = rows[at];
        const nlohmann::json& picture = pictures[at];
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(picture.contains("marks"));
        EXPECT_EQ(marksOfKind(picture, "lane").size(), row.channels);
        for (const char* kind : CheckedKinds) {
            SCOPED_TRACE(kind);
            const std::vector<nlohmann::json> found = marksOfKind(picture, kind);
            std::vector<Expected> wanted;
            for (const Expected& expected : row.expected) {
                if (expected.kind == kind) {
                    wanted.push_back(expected);
                }
            }
            EXPECT_EQ(found.size(), wanted.size()) << picture.dump();
            for (const Expected& expected : wanted) {
                const bool there = std::any_of(found.begin(), found.end(), [&](const auto& mark) {
                    return std::fabs(mark["x"].template get<double>() - expected.x) < 0.006 &&
                           mark["label"] == expected.label &&
                           (std::isnan(expected.y) ||
                            std::fabs(mark["y"].template get<double>() - expected.y) < 0.006);
                });
                EXPECT_TRUE(there) << "no " << kind << " at x " << expected.x << " labelled '"
                                   << expected.label << "': " << picture.dump();
            }
        }
        for (const std::string& title : row.titles) {
            const bool there =
                std::any_of(picture["marks"].begin(), picture["marks"].end(), [&](const auto& m) {
                    return m["title"].template get<std::string>().find(title) != std::string::npos;
                });
            EXPECT_TRUE(there) << "no title with '" << title << "': " << picture.dump();
        }
    }
}

// The time axis: a tick every 1, 2 or 5 times a power of ten, about ten across.
TEST(PictureSvg, MarksTheTimeInSecondsAtRoundSteps) {
    const struct {
        std::size_t frames;
        std::vector<std::string> labels;
        double step;
    } cases[] = {
        {1000,
         {"0.0 s", "0.1 s", "0.2 s", "0.3 s", "0.4 s", "0.5 s", "0.6 s", "0.7 s", "0.8 s", "0.9 s",
          "1.0 s"},
         0.1},
        {2600, {"0.0 s", "0.5 s", "1.0 s", "1.5 s", "2.0 s", "2.5 s"}, 0.5},
        {45,
         {"0.000 s", "0.005 s", "0.010 s", "0.015 s", "0.020 s", "0.025 s", "0.030 s", "0.035 s",
          "0.040 s", "0.045 s"},
         0.005},
        {0, {"0 s"}, 1.0},
    };
    std::vector<std::string> svgs;
    for (const auto& c : cases) {
        svgs.push_back(
            pictureOf(PictureRow{"", 1, 8, sineFrames(c.frames), {}, {}, {}, {}}, 1000.0));
    }
    const std::vector<nlohmann::json> pictures = marksOf(svgs);
    for (std::size_t at = 0; at < svgs.size(); ++at) {
        const auto& c = cases[at];
        SCOPED_TRACE(c.frames);
        const nlohmann::json& picture = pictures[at];
        const std::vector<nlohmann::json> ticks = marksOfKind(picture, "tick");
        ASSERT_EQ(ticks.size(), c.labels.size()) << picture.dump();
        const double total = c.frames > 0 ? static_cast<double>(c.frames) / 1000.0 : 1.0;
        for (std::size_t n = 0; n < ticks.size(); ++n) {
            EXPECT_EQ(ticks[n]["label"], c.labels[n]);
            EXPECT_NEAR(ticks[n]["x"].get<double>(),
                        c.frames > 0 ? xAt(static_cast<double>(n) * c.step, total) : 64.0, 0.006);
        }
    }
}

// The columns as a computation of the test's own takes them from the frames: a frame at
// time t of the whole T lies in column floor(t / T * columns), silence taking its time.
TEST(WaveformColumns, GivesEachColumnsLowestHighestAndMeanWhateverTheReadsSize) {
    constexpr double Rate = 100.0;
    constexpr std::size_t Columns = 7;
    const std::vector<StructureMark> marks = {silenceAt(30, 50, 100.0)};  // half a second
    std::vector<float> samples;
    for (int n = 0; n < 83; ++n) {
        samples.push_back(static_cast<float>((n * 37) % 19 - 9) / 10.0f);
        samples.push_back(static_cast<float>(n) / 100.0f);
    }
    const std::size_t frames = samples.size() / 2;
    const double total = static_cast<double>(frames) / Rate + 0.5;
    struct Column {
        float lowest = 2.0f, highest = -2.0f;
        double sum = 0.0;
        int count = 0;
    };
    std::vector<Column> wanted(Columns * 2);
    for (std::size_t n = 0; n < frames; ++n) {
        const double seconds = static_cast<double>(n) / Rate + (n >= 30 ? 0.5 : 0.0);
        const auto column = static_cast<std::size_t>(std::floor(seconds / total * Columns));
        for (unsigned channel = 0; channel < 2; ++channel) {
            Column& at = wanted[column * 2 + channel];
            const float value = samples[n * 2 + channel];
            at.lowest = std::min(at.lowest, value);
            at.highest = std::max(at.highest, value);
            at.sum += value;
            ++at.count;
        }
    }
    const PictureTimeline timeline(marks, frames, Rate);
    EXPECT_DOUBLE_EQ(timeline.total(), total);
    EXPECT_DOUBLE_EQ(timeline.markSeconds(0), 0.3);
    EXPECT_DOUBLE_EQ(timeline.frameSeconds(29), 0.29);
    EXPECT_DOUBLE_EQ(timeline.frameSeconds(30), 0.8);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{6}, frames}) {
        SCOPED_TRACE(chunk);
        WaveformColumns columns(timeline, 2, edgeFramesOf(marks, frames), Columns);
        for (std::size_t at = 0; at < frames; at += chunk) {
            columns.add(samples.data() + at * 2, std::min(chunk, frames - at));
        }
        const Waveform waveform = columns.finish();
        ASSERT_EQ(waveform.levels.size(), Columns * 2);
        for (std::size_t n = 0; n < wanted.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(waveform.levels[n].any, wanted[n].count > 0);
            if (wanted[n].count > 0) {
                EXPECT_EQ(waveform.levels[n].lowest, wanted[n].lowest);
                EXPECT_EQ(waveform.levels[n].highest, wanted[n].highest);
                EXPECT_NEAR(waveform.levels[n].mean, wanted[n].sum / wanted[n].count, 1e-6);
            }
        }
        // The first and last frame, and those either side of the silence.
        ASSERT_EQ(waveform.edges.size(), 4u);
        const std::uint64_t edgeFrames[] = {0, 29, 30, 82};
        for (std::size_t n = 0; n < 4; ++n) {
            EXPECT_EQ(waveform.edges[n].frame, edgeFrames[n]);
            EXPECT_EQ(waveform.edges[n].values[1], samples[edgeFrames[n] * 2 + 1]);
        }
        EXPECT_NEAR(waveform.mean[1], 0.41, 1e-6);  // 0 to 0.82 evenly
    }
}

// A file of any number of blocks keeps a bounded number of their starts, every stride-th.
TEST(BlockStarts, KeepsEveryStartUpToItsMostThenEveryStrideth) {
    for (const std::uint64_t count :
         {std::uint64_t{5}, std::uint64_t{BlockStarts::MostKept},
          std::uint64_t{BlockStarts::MostKept + 1}, std::uint64_t{9001}}) {
        SCOPED_TRACE(count);
        BlockStarts starts;
        for (std::uint64_t n = 0; n < count; ++n) {
            starts.add({n, 26 + n, n * 10});
        }
        const std::uint64_t stride = count <= BlockStarts::MostKept       ? 1
                                     : count <= 2 * BlockStarts::MostKept ? 2
                                                                          : 8;
        EXPECT_EQ(starts.stride(), stride);
        EXPECT_EQ(starts.seen(), count);
        ASSERT_EQ(starts.kept().size(), (count + stride - 1) / stride);
        EXPECT_LE(starts.kept().size(), BlockStarts::MostKept);
        for (std::size_t n = 0; n < starts.kept().size(); ++n) {
            EXPECT_EQ(starts.kept()[n].index, n * stride);
        }
    }
}

// A voice file of a sound block, a marker, silence, a text and a repeated part of a second
// sound block: 1 s of sound at 10000 per second, and a quarter of a second of silence.
std::vector<std::uint8_t> makeStructuredFile() {
    std::vector<std::uint8_t> file = makeVocHeader();
    appendSoundBlock(file, 156, makeTestTone(5000));
    appendMarkerBlock(file, 3);
    appendSilenceBlock(file, 2500, 156);
    appendTextBlock(file, "door");
    appendRepeatStartBlock(file, 1);
    appendSoundBlock(file, 156, makeTestTone(5000));
    appendRepeatEndBlock(file);
    appendTerminator(file);
    return file;
}

// The picture of a voice file through voxthin-info: the marks where the blocks put them,
// and the report the same as without it.
TEST(RunVocInfoPicture, DrawsTheFileBesidesTheSameReport) {
    testing::TempDir dir;
    const std::string source = dir.file("song.voc");
    testing::writeBytes(source, makeStructuredFile());
    const std::string picture = dir.file("song.svg");
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json);
        std::vector<std::string> plain = {source};
        if (json) {
            plain.insert(plain.begin(), "--json");
        }
        std::vector<std::string> drawn = plain;
        drawn.insert(drawn.begin(), "--picture=" + picture);
        const InfoRun without = runInfoInChild(plain);
        const InfoRun with = runInfoInChild(drawn);
        EXPECT_EQ(with.status, 0) << with.err;
        EXPECT_EQ(with.err, "");
        EXPECT_EQ(with.out, without.out);
        ASSERT_TRUE(fs::exists(picture));
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"song.svg", "song.voc"}));
        const nlohmann::json marks = marksOfFile(picture);
        const double total = 1.25;
        const std::vector<nlohmann::json> markers = marksOfKind(marks, "marker");
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_NEAR(markers[0]["x"].get<double>(), xAt(0.5, total), 0.006);
        EXPECT_EQ(markers[0]["label"], "3");
        const std::vector<nlohmann::json> blocks = marksOfKind(marks, "block");
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[1]["label"], "5");  // the sixth block of the file, as --json counts
        EXPECT_NEAR(blocks[1]["x"].get<double>(), xAt(0.75, total), 0.006);
        ASSERT_EQ(marksOfKind(marks, "silence").size(), 1u);
        EXPECT_NEAR(marksOfKind(marks, "silence")[0]["width"].get<double>(), 200.0, 0.006);
        ASSERT_EQ(marksOfKind(marks, "repeat").size(), 1u);
        EXPECT_NEAR(marksOfKind(marks, "repeat")[0]["width"].get<double>(), 400.0, 0.006);
        EXPECT_EQ(marksOfKind(marks, "text").at(0)["label"], "door");
    }
}

// Several files: each picture in the directory, after the file's name; a WAV file's cue
// point and loop marked as a voice file's marker and repeated part, in two lanes.
TEST(RunVocInfoPicture, DrawsEachOfSeveralFilesInTheDirectory) {
    testing::TempDir dir;
    fs::create_directory(dir.path() / "in");
    fs::create_directory(dir.path() / "pictures");
    testing::writeBytes(dir.file("in/SONG.VOC"), makeStructuredFile());
    testing::LoopedWav wav;
    wav.cueFrame = 4410;
    wav.loopStart = 22050;
    wav.loopEnd = 44100;
    ASSERT_TRUE(testing::writeLoopedWav(dir.file("loop.wav"), wav));

    const InfoRun run = runInfoInChild(
        {"--picture=" + dir.file("pictures"), dir.file("in/SONG.VOC"), dir.file("loop.wav")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::entryNames(dir.path() / "pictures"),
              (std::vector<std::string>{"SONG.SVG", "loop.svg"}));
    EXPECT_EQ(marksOfKind(marksOfFile(dir.file("pictures/SONG.SVG")), "marker").size(), 1u);
    const nlohmann::json loop = marksOfFile(dir.file("pictures/loop.svg"));
    EXPECT_EQ(marksOfKind(loop, "lane").size(), 2u);
    const std::vector<nlohmann::json> markers = marksOfKind(loop, "marker");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(markers[0]["x"].get<double>(), xAt(0.1, 1.0), 0.006);
    const std::vector<nlohmann::json> repeats = marksOfKind(loop, "repeat");
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_NEAR(repeats[0]["x"].get<double>(), xAt(0.5, 1.0), 0.006);
    EXPECT_NEAR(repeats[0]["width"].get<double>(), 500.0, 0.006);
    EXPECT_EQ(repeats[0]["label"], Endless);
}

// What cannot be drawn as asked is refused before anything is reported or written.
TEST(RunVocInfoPicture, RefusesWhatCannotBeDrawnAsAskedBeforeReportingAnything) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    fs::create_directories(dir.path() / "out");
    for (const char* name : {"a/song.voc", "b/song.wav", "c.voc"}) {
        testing::writeBytes(dir.file(name), makeVocFile(165, makeRamp(100)));
    }
    const std::string out = dir.file("out");
    const std::string hint = "Try 'voxthin-info --help' for more information.\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;  // after "voxthin-info: "
    } rows[] = {
        {"no name", {dir.file("c.voc"), "--picture"}, "option '--picture' requires an argument"},
        {"an empty name", {"--picture=", dir.file("c.voc")}, "--picture names no file"},
        {"several files and no directory",
         {"--picture=" + dir.file("c.svg"), dir.file("c.voc"), dir.file("a/song.voc")},
         "with several FILEs, --picture names a directory, and " + dir.file("c.svg") + " is none"},
        {"two sources of one picture's name",
         {"--picture=" + out, dir.file("c.voc"), dir.file("a/song.voc"), dir.file("b/song.wav")},
         dir.file("a/song.voc") + " and " + dir.file("b/song.wav") + " would both be drawn to " +
             out + "/song.svg; nothing is shown"},
        {"a picture over its own source",
         {"--picture=" + dir.file("c.voc"), dir.file("c.voc")},
         dir.file("c.voc") + " is the FILE " + dir.file("c.voc") +
             "; a source is never written over"},
        // link.voc leads to song.svg, where a/song.voc's picture would go.
        {"a picture over another source",
         {"--picture=" + dir.path().string(), dir.file("a/song.voc"), dir.file("link.voc")},
         dir.path().string() + "/song.svg is the FILE " + dir.file("link.voc") +
             "; a source is never written over"},
    };
    testing::writeBytes(dir.file("song.svg"), makeVocFile(165, makeRamp(10)));
    fs::create_symlink("song.svg", dir.path() / "link.voc");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const InfoRun run = runInfoInChild(row.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "voxthin-info: " + row.err + "\n" + hint);
        EXPECT_TRUE(testing::entryNames(dir.path() / "out").empty());
        EXPECT_EQ(testing::readBytes(dir.file("song.svg")), makeVocFile(165, makeRamp(10)));
    }
}

// Gives the process up to an ordinary user's rights when it has root's: a directory
// without write permission then refuses it as it refuses anyone else.
bool asOrdinaryUser() {
    constexpr uid_t Nobody = 65534;
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0;
}

// A run over many files keeps no file open after its own: under a limit of 16 open files,
// 500 sources each get their report, every reader's line and their picture.
TEST(RunVocInfoPicture, ManyFilesUnderALimitOfSixteenOpenFilesEachGetTheirPicture) {
    testing::TempDir dir;
    fs::create_directory(dir.path() / "pictures");
    constexpr int Files = 500;
    std::vector<std::string> arguments = {"--check=all", "--picture=" + dir.file("pictures")};
    for (int n = 0; n < Files; ++n) {
        const std::string name = dir.file("s" + std::to_string(n) + ".voc");
        testing::writeBytes(name, makeVocFile(165, makeRamp(static_cast<std::size_t>(50 + n))));
        arguments.push_back(name);
    }
    const InfoRun run = runInfoInChild(arguments, [] {
        const rlimit limit{16, 16};
        return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    });
    ASSERT_TRUE(run.exited) << "hung";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::size_t whole = 0;
    for (std::size_t at = run.out.find(": plays whole\n"); at != std::string::npos;
         at = run.out.find(": plays whole\n", at + 1)) {
        ++whole;
    }
    EXPECT_EQ(whole, 7u * Files);
    EXPECT_EQ(testing::entryNames(dir.path() / "pictures").size(), static_cast<std::size_t>(Files));
}

// A picture that cannot be written is said in the inspector's words, after the report,
// with status 1, and leaves nothing behind.
TEST(RunVocInfoPicture, SaysWhatKeepsAPictureFromBeingWrittenAndLeavesNothing) {
    testing::TempDir dir;
    // Open to the ordinary user that the child may become.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    testing::writeBytes(dir.file("c.voc"), makeVocFile(165, makeRamp(5000)));
    fs::permissions(dir.file("c.voc"), fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    std::vector<std::uint8_t> silent = makeVocHeader();
    appendSilenceBlock(silent, 100, 165);
    appendTerminator(silent);
    testing::writeBytes(dir.file("silent.voc"), silent);
    fs::create_directory(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    const std::string report = runInfoInChild({dir.file("c.voc")}).out;
    // A file of at most 4 KiB: the report fits, the picture does not.
    auto smallFiles = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::function<bool()> prepare;
        int status;
        bool reported;    // the report of c.voc came
        std::string err;  // after "voxthin-info: "
    } rows[] = {
        {"a directory that is not there",
         {"--picture=" + dir.file("missing/c.svg"), dir.file("c.voc")},
         {},
         1,
         true,
         dir.file("missing/c.svg") + ": the picture cannot be written: " + std::strerror(ENOENT)},
        {"a directory without write permission, as an ordinary user",
         {"--picture=" + dir.file("locked/c.svg"), dir.file("c.voc")},
         asOrdinaryUser,
         1,
         true,
         dir.file("locked") + ": cannot be written in: " + std::strerror(EACCES)},
        {"a directory for several files that is not there",
         {"--picture=" + dir.file("missing/"), dir.file("c.voc"), dir.file("silent.voc")},
         {},
         1,
         false,
         dir.file("missing/") + ": cannot hold the pictures: " + std::strerror(ENOENT)},
        {"a directory for several files without write permission",
         {"--picture=" + dir.file("locked"), dir.file("c.voc"), dir.file("silent.voc")},
         asOrdinaryUser,
         1,
         false,
         dir.file("locked") + ": cannot be written in: " + std::strerror(EACCES)},
        {"a write that fails",
         {"--picture=" + dir.file("c.svg"), dir.file("c.voc")},
         smallFiles,
         1,
         true,
         dir.file("c.svg") + ": the picture cannot be written: " + std::strerror(EFBIG)},
        {"a file without sound",
         {"--picture=" + dir.file("silent.svg"), dir.file("silent.voc")},
         {},
         1,
         false,
         dir.file("silent.voc") +
             ": no picture: not a voice file of sound: it holds no sound block"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const InfoRun run = runInfoInChild(row.arguments, row.prepare);
        ASSERT_NE(run.status, PrepareFailed) << "the child could not become an ordinary user";
        EXPECT_EQ(run.status, row.status);
        if (row.reported) {
            EXPECT_EQ(run.out, report);
        } else if (row.arguments.size() > 2) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, "voxthin-info: " + row.err + "\n");
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"c.voc", "locked", "silent.voc"}));
        EXPECT_TRUE(testing::entryNames(dir.path() / "locked").empty());
    }
}

}  // namespace
}  // namespace voxthin
