// A voice file's structure and the cue points, loops, comment and silent samples of the
// other types: what goes out, what comes back in, and AIFF's chunks, which this program
// writes and reads itself.
#include "sound/cue_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voc/voc_format.h"

namespace voxthin {

// Found by argument-dependent lookup, in the namespace of the types.
bool operator==(const SoundFileCue& a, const SoundFileCue& b) {
    return a.id == b.id && a.frame == b.frame && a.label == b.label;
}
bool operator==(const SoundFileLoop& a, const SoundFileLoop& b) {
    return a.start == b.start && a.end == b.end && a.count == b.count;
}
bool operator==(const SilencePlace& a, const SilencePlace& b) {
    return a.position == b.position && a.frames == b.frames;
}
std::ostream& operator<<(std::ostream& out, const SoundFileCue& cue) {
    return out << "{" << cue.id << ", " << cue.frame << ", '" << cue.label << "'}";
}
std::ostream& operator<<(std::ostream& out, const SoundFileLoop& loop) {
    return out << "{" << loop.start << "-" << loop.end << " x" << loop.count << "}";
}
std::ostream& operator<<(std::ostream& out, const SilencePlace& place) {
    return out << "{" << place.frames << " before " << place.position << "}";
}

namespace {

using Kind = StructureMark::Kind;

StructureMark mark(Kind kind, std::uint64_t position, std::uint16_t value = 0,
                   std::string text = {}) {
    StructureMark made;
    made.kind = kind;
    made.position = position;
    made.value = value;
    made.text = std::move(text);
    return made;
}

StructureMark silence(std::uint64_t position, std::uint32_t samples) {
    StructureMark made = mark(Kind::Silence, position);
    made.silenceSamples = samples;
    made.silenceRate = 11025.0;
    return made;
}

constexpr SoundFileRoom Wav{100, 16, true};
constexpr SoundFileRoom Aiff{100, 2, true};
constexpr SoundFileRoom Flac{0, 0, true};

// Going out: each mark where it stands, counting the silence written before it.
TEST(SoundFileStructure, PlacesEachMarkAfterTheSilenceBeforeIt) {
    const std::vector<StructureMark> placed = {
        mark(Kind::Marker, 100, 7),
        mark(Kind::Text, 100, 0, "door opens"),
        mark(Kind::RepeatStart, 100, 2),
        mark(Kind::RepeatEnd, 400),
        silence(400, 50),
        mark(Kind::RepeatStart, 600, EndlessRepeat),
        mark(Kind::RepeatEnd, 900),
        mark(Kind::Marker, UINT64_MAX, 8),  // after the last sample
    };
    const SoundFileStructure wav = soundFileStructure(placed, 1000, Wav);
    EXPECT_EQ(wav.cues,
              (std::vector<SoundFileCue>{
                  {1, 100, "marker 7"}, {2, 100, "text: door opens"}, {3, 1050, "marker 8"}}));
    EXPECT_EQ(wav.loops, (std::vector<SoundFileLoop>{{100, 400, 3}, {650, 950, 0}}));
    EXPECT_EQ(wav.silences, (std::vector<SilencePlace>{{400, 50}}));
    EXPECT_EQ(wav.comment, "");
    EXPECT_FALSE(wav.leftOut.any());
}

// What a type has no room for is counted, not written: a FLAC file takes the texts into
// its comment alone, an AIFF file two loops.
TEST(SoundFileStructure, CountsWhatTheTypeCannotHold) {
    const std::vector<StructureMark> placed = {
        mark(Kind::Text, 0, 0, "first"),   mark(Kind::Marker, 10, 1),
        mark(Kind::RepeatStart, 10, 0),    mark(Kind::RepeatEnd, 20),
        mark(Kind::RepeatStart, 30, 4),    mark(Kind::RepeatEnd, 40),
        mark(Kind::RepeatStart, 50, 9),    mark(Kind::RepeatEnd, 60),
        mark(Kind::Text, 70, 0, "second"),
    };
    const SoundFileStructure flac = soundFileStructure(placed, 100, Flac);
    EXPECT_TRUE(flac.cues.empty());
    EXPECT_TRUE(flac.loops.empty());
    EXPECT_EQ(flac.comment, "first\nsecond");
    EXPECT_EQ(flac.leftOut.markers, 1u);
    EXPECT_EQ(flac.leftOut.texts, 0u);
    EXPECT_EQ(flac.leftOut.loops, 3u);

    const SoundFileStructure aiff = soundFileStructure(placed, 100, Aiff);
    EXPECT_EQ(aiff.loops, (std::vector<SoundFileLoop>{{10, 20, 1}, {30, 40, 5}}));
    EXPECT_EQ(aiff.leftOut.loops, 1u);
    EXPECT_EQ(aiff.cues.size(), 3u);

    const SoundFileStructure noRoom = soundFileStructure(placed, 100, SoundFileRoom{1, 16, false});
    EXPECT_EQ(noRoom.cues, (std::vector<SoundFileCue>{{1, 0, "text: first"}}));
    EXPECT_EQ(noRoom.leftOut.markers, 1u);
    EXPECT_EQ(noRoom.leftOut.texts, 1u);
}

// A part whose end never comes repeats to the end of the sound; an end without a start,
// and a part of no sample, repeat nothing.
TEST(SoundFileStructure, ClosesAPartWithoutEndAtTheEndOfTheSound) {
    const SoundFileStructure open = soundFileStructure(
        {mark(Kind::RepeatEnd, 5), mark(Kind::RepeatStart, 200, 1), silence(300, 20)}, 500, Wav);
    EXPECT_EQ(open.loops, (std::vector<SoundFileLoop>{{200, 520, 2}}));
    EXPECT_FALSE(open.leftOut.any());
    const SoundFileStructure empty =
        soundFileStructure({mark(Kind::RepeatStart, 40, 1), mark(Kind::RepeatEnd, 40)}, 100, Wav);
    EXPECT_TRUE(empty.loops.empty());
    EXPECT_EQ(empty.leftOut.loops, 1u);
}

// Coming in: the labels this program writes give back the marks it wrote, other labels
// markers numbered by their place, and the loops repeated parts, nested ones in order.
TEST(SourceStructureOf, ReadsCuesAndLoopsAsMarks) {
    StructureLeftOut leftOut;
    const SourceStructure structure = sourceStructureOf(
        {{5, 900, "Region 2"}, {1, 100, "marker 12"}, {2, 100, "text: door"}, {9, 5000, "late"}},
        {{100, 800, 0}, {200, 400, 1}, {300, 600, 2}, {700, 1200, 2}, {850, 900, 3}}, 1000,
        leftOut);
    const std::vector<StructureMark> expected = {
        mark(Kind::Marker, 100, 12),
        mark(Kind::Text, 100, 0, "door"),
        mark(Kind::RepeatStart, 100, EndlessRepeat),
        mark(Kind::RepeatStart, 200, 0),
        mark(Kind::RepeatEnd, 400),
        mark(Kind::RepeatEnd, 800),
        mark(Kind::RepeatStart, 850, 2),
        mark(Kind::RepeatEnd, 900),  // a point where a part ends stands after it
        mark(Kind::Marker, 900, 3),  // the third cue point in order
    };
    ASSERT_EQ(structure.marks.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(structure.marks[n].kind, expected[n].kind);
        EXPECT_EQ(structure.marks[n].position, expected[n].position);
        EXPECT_EQ(structure.marks[n].value, expected[n].value);
        EXPECT_EQ(structure.marks[n].text, expected[n].text);
    }
    EXPECT_EQ(structure.frames, 1000u);
    // The loop across another (300-600 over 200-400), the one past the end, the cue past it.
    EXPECT_EQ(leftOut.loops, 2u);
    EXPECT_EQ(leftOut.markers, 1u);
    EXPECT_EQ(leftOut.texts, 0u);
}

// Nested parts that start or end at one sample: the outer one starts first and ends last,
// and the end of one part comes before the start of the next.
TEST(SourceStructureOf, OrdersPartsThatMeetAtOneSample) {
    StructureLeftOut leftOut;
    const SourceStructure structure = sourceStructureOf(
        {}, {{0, 50, 2}, {0, 100, 3}, {100, 150, 4}, {120, 150, 5}}, 150, leftOut);
    std::vector<std::pair<Kind, std::uint64_t>> order;
    std::vector<std::uint16_t> counts;
    for (const StructureMark& each : structure.marks) {
        order.emplace_back(each.kind, each.position);
        if (each.kind == Kind::RepeatStart) {
            counts.push_back(each.value);
        }
    }
    EXPECT_EQ(order, (std::vector<std::pair<Kind, std::uint64_t>>{{Kind::RepeatStart, 0},
                                                                  {Kind::RepeatStart, 0},
                                                                  {Kind::RepeatEnd, 50},
                                                                  {Kind::RepeatEnd, 100},
                                                                  {Kind::RepeatStart, 100},
                                                                  {Kind::RepeatStart, 120},
                                                                  {Kind::RepeatEnd, 150},
                                                                  {Kind::RepeatEnd, 150}}));
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{2, 1, 3, 4}));
    EXPECT_FALSE(leftOut.any());
}

// AIFF's chunks as this program writes them read back as they went out; a loop whose
// markers carry no count of this program's plays without end.
TEST(AiffStructure, ReadsBackTheChunksItWrites) {
    const std::vector<SoundFileCue> cues = {{1, 10, "marker 3"}, {2, 20, "text: an odd length"}};
    const std::vector<SoundFileLoop> loops = {{100, 200, 4}, {300, 400, 0}};
    std::vector<SoundFileCue> readCues;
    std::vector<SoundFileLoop> readLoops;
    parseAiffStructure(aiffMarkerChunk(cues, loops), aiffInstrumentChunk(cues, loops), readCues,
                       readLoops);
    EXPECT_EQ(readCues, cues);
    EXPECT_EQ(readLoops, loops);

    // Another program's: markers 7 and 9 for the sustain loop, no release loop.
    const std::vector<std::uint8_t> mark = {0,   2,   0, 7, 0, 0, 0, 50, 3, 'b',
                                            'e', 'g', 0, 9, 0, 0, 1, 0,  0, 0};
    const std::vector<std::uint8_t> inst = {60, 0, 0, 127, 1, 127, 0, 0, 0, 1,
                                            0,  7, 0, 9,   0, 0,   0, 0, 0, 0};
    readCues.clear();
    readLoops.clear();
    parseAiffStructure(mark, inst, readCues, readLoops);
    EXPECT_TRUE(readCues.empty());
    EXPECT_EQ(readLoops, (std::vector<SoundFileLoop>{{50, 256, 0}}));

    // Cut short: the markers that are whole, no loop without its markers.
    readCues.clear();
    readLoops.clear();
    parseAiffStructure(std::vector<std::uint8_t>(mark.begin(), mark.begin() + 14), inst, readCues,
                       readLoops);
    EXPECT_EQ(readCues, (std::vector<SoundFileCue>{{7, 50, "beg"}}));
    EXPECT_TRUE(readLoops.empty());
}

}  // namespace
}  // namespace voxthin
