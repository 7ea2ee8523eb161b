/*
 * Turns a voice file's marks into cue points, loops and a comment for a sound file, and turns cues
 * and loops back into marks. On the way out, soundFileStructure() walks the marks once and adds up
 * the silence so far to get from positions in the sound to frames of the file; soundDivisions()
 * takes that silence off again. On the way in, parseAiffStructure() gets cues and loops from AIFF
 * chunks, and sourceStructureOf() orders such cues and loops into nested marks. The two AIFF chunk
 * writers need the same cues and loops, since each works out the loop markers' ids for itself.
 */
#include "sound/cue_structure.h"

#include <algorithm>
#include <cstdlib>

#include "voc/voc_format.h"

namespace voxthin {
namespace {

// These labels are both written and recognised here, so a change to one stops marks in files
// already written from being read back. "loop" also begins the two labels after it, so the reader
// tests for "loop x" and not for "loop" alone.
constexpr const char* MarkerLabel = "marker ";
constexpr const char* TextLabel = "text: ";
constexpr const char* LoopLabel = "loop";
constexpr const char* LoopCountLabel = "loop x";
constexpr const char* LoopEndLabel = "loop end";
// AIFF's loop play modes: none, forward, forward and backward.
constexpr std::uint16_t AiffNoLoop = 0;
constexpr std::uint16_t AiffForwardLoop = 1;
// A Pascal string holds up to 255 bytes.
constexpr std::size_t AiffLongestName = 255;

// Searching backwards from position 0 can match at the very start only, so a long label is not
// scanned to its end.
bool startsWith(const std::string& text, const char* start) {
    return text.rfind(start, 0) == 0;
}

// The whole number that `text` is, of up to `highest`; false for any other text.
bool wholeNumber(const std::string& text, std::uint32_t highest, std::uint32_t& value) {
    // Ten digits are enough for the highest 32-bit number and cannot overflow strtoull. A sign, a
    // space or an empty text fails, and `value` then keeps what the caller put there, which
    // parseAiffStructure() relies on.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    if (number > highest) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// The big-endian readers check no bounds: the caller must know that two or four bytes stand at
// `at`.
std::uint32_t big16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
}
std::uint32_t big32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return big16(bytes, at) << 16 | big16(bytes, at + 2);
}
// Only the low 16 bits are written, the high byte first.
void putBig16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}
void putBig32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    putBig16(bytes, value >> 16);
    putBig16(bytes, value & 0xFFFFu);
}

// The markers' ids of the loops of an AIFF file: after the cue points'.
std::uint32_t firstLoopMarkerId(const std::vector<SoundFileCue>& cues) {
    // Starting from 0 gives the first loop marker id 1 where there are no cues; with cues 1, 2 and
    // 7 it is 8.
    std::uint32_t highest = 0;
    for (const SoundFileCue& cue : cues) {
        highest = std::max(highest, cue.id);
    }
    return highest + 1;
}

}  // namespace

// Marks are taken in the order given, which must be that of their positions: a silence shifts only
// the marks that come after it in the list.
SoundFileStructure soundFileStructure(const std::vector<StructureMark>& placed,
                                      std::uint64_t soundFrames, const SoundFileRoom& room) {
    SoundFileStructure structure;
    std::uint64_t silenceBefore = 0;  // frames of silence written before the mark
    struct Open {
        std::uint64_t start;
        std::uint16_t count;
    };
    // Repeated parts that have started and not ended, the innermost last, so that an end closes
    // the latest start.
    std::vector<Open> open;
    // An empty part, or one beyond the loops the file has room for, is counted as left out. Loops
    // get their room as they end, so with room for one, an inner part is kept and the part around
    // it is not.
    auto addLoop = [&](const Open& part, std::uint64_t end) {
        if (end > part.start && structure.loops.size() < room.loops) {
            structure.loops.push_back({part.start, end, playsOfRepeat(part.count)});
        } else {
            ++structure.leftOut.loops;
        }
    };
    // Ids run from 1 without gaps, since a refused cue adds nothing. The caller does the counting
    // on false, because it knows whether a marker or a text was lost.
    auto addCue = [&](std::uint64_t frame, std::string label) {
        if (structure.cues.size() >= room.cues) {
            return false;
        }
        const auto id = static_cast<std::uint32_t>(structure.cues.size() + 1);
        structure.cues.push_back({id, frame, std::move(label)});
        return true;
    };
    for (const StructureMark& mark : placed) {
        const std::uint64_t position = std::min(mark.position, soundFrames);
        const std::uint64_t frame = position + silenceBefore;
        switch (mark.kind) {
            case StructureMark::Kind::Silence:
                // The silence itself is stored at its place in the sound, without the silence
                // before it, as soundDivisions() expects. Its length is added afterwards: with 100
                // frames of silence at 50, a marker listed later at 80 gets frame 180.
                structure.silences.push_back({position, mark.silenceSamples});
                silenceBefore += mark.silenceSamples;
                break;
            case StructureMark::Kind::Marker:
                if (!addCue(frame, MarkerLabel + std::to_string(mark.value))) {
                    ++structure.leftOut.markers;
                }
                break;
            case StructureMark::Kind::Text:
                // A file with cue points takes texts only as cues: once these are full, further
                // texts are left out even if the file could hold a comment. Without cue points,
                // the texts are joined in the comment, one to a line.
                if (room.cues > 0) {
                    if (!addCue(frame, TextLabel + mark.text)) {
                        ++structure.leftOut.texts;
                    }
                } else if (room.comment) {
                    structure.comment += (structure.comment.empty() ? "" : "\n") + mark.text;
                } else {
                    ++structure.leftOut.texts;
                }
                break;
            case StructureMark::Kind::RepeatStart:
                open.push_back({frame, mark.value});
                break;
            case StructureMark::Kind::RepeatEnd:
                // An end without a start repeats nothing.
                if (!open.empty()) {
                    addLoop(open.back(), frame);
                    open.pop_back();
                }
                break;
        }
    }
    // A part whose end never comes repeats up to the end.
    while (!open.empty()) {
        // The file's last frame counts all the silence written, so an unfinished part also takes
        // in silence at the end.
        addLoop(open.back(), soundFrames + silenceBefore);
        open.pop_back();
    }
    // Loops were added in the order of their ends, an inner one before the outer one. Parts 0 to
    // 100 and 40 to 60 arrive as 40, 0 and leave as 0, 40; at equal starts the one that ended
    // first stays first.
    std::stable_sort(
        structure.loops.begin(), structure.loops.end(),
        [](const SoundFileLoop& a, const SoundFileLoop& b) { return a.start < b.start; });
    return structure;
}

std::vector<std::uint64_t> soundDivisions(const SoundFileStructure& structure) {
    // A frame of the file stands after the silence written before it: a cue or a loop's
    // end at a silence (before or after it in the file) divides the sound where the
    // silence does.
    auto soundFrame = [&](std::uint64_t fileFrame) {
        // Walks the silences in order while tracking where each starts in the file. With 100
        // frames of silence at 50, file frames 50, 120 and 150 all give 50, and 200 gives 100.
        std::uint64_t silenceBefore = 0;
        for (const SilencePlace& silence : structure.silences) {
            const std::uint64_t start = silence.position + silenceBefore;
            if (fileFrame <= start) {
                break;
            }
            if (fileFrame < start + silence.frames) {
                return silence.position;
            }
            silenceBefore += silence.frames;
        }
        return fileFrame - silenceBefore;
    };
    std::vector<std::uint64_t> divisions;
    for (const SilencePlace& silence : structure.silences) {
        divisions.push_back(silence.position);
    }
    for (const SoundFileCue& cue : structure.cues) {
        divisions.push_back(soundFrame(cue.frame));
    }
    for (const SoundFileLoop& loop : structure.loops) {
        divisions.push_back(soundFrame(loop.start));
        divisions.push_back(soundFrame(loop.end));
    }
    // Several marks often share a place, such as a cue at a loop's start; each place is to be
    // listed once, and unique() removes only neighbours that are equal.
    std::sort(divisions.begin(), divisions.end());
    divisions.erase(std::unique(divisions.begin(), divisions.end()), divisions.end());
    return divisions;
}

// What is left out is added to the counts already in `leftOut`; they are not reset here.
SourceStructure sourceStructureOf(const std::vector<SoundFileCue>& cues,
                                  const std::vector<SoundFileLoop>& loops, std::uint64_t frames,
                                  StructureLeftOut& leftOut) {
    SourceStructure structure;
    structure.frames = frames;
    // Where marks at one frame go: the end of a part first, then the points, then the
    // start of the next part.
    struct Placed {
        StructureMark mark;
        int order;
        std::uint64_t other;  // the other end of a part, to order nested ones
    };
    std::vector<Placed> marks;
    std::vector<SoundFileCue> sorted = cues;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const SoundFileCue& a, const SoundFileCue& b) { return a.frame < b.frame; });
    std::uint32_t place = 0;
    for (const SoundFileCue& cue : sorted) {
        // Every cue counts, texts and those past the end included. Labels "intro", "text: a" and
        // "verse" so become marker 1, a text and marker 3.
        ++place;
        StructureMark mark;
        mark.position = cue.frame;
        std::uint32_t number = 0;
        if (startsWith(cue.label, TextLabel)) {
            mark.kind = StructureMark::Kind::Text;
            mark.text = cue.label.substr(std::char_traits<char>::length(TextLabel));
        } else {
            mark.kind = StructureMark::Kind::Marker;
            // A number over 65535 does not fit the mark's value, so "marker 70000" is treated like
            // any foreign label and gets its place instead.
            const bool ours =
                startsWith(cue.label, MarkerLabel) &&
                wholeNumber(cue.label.substr(std::char_traits<char>::length(MarkerLabel)), 0xFFFF,
                            number);
            mark.value = static_cast<std::uint16_t>(ours ? number : std::min(place, 0xFFFFu));
        }
        if (cue.frame > frames) {
            ++(mark.kind == StructureMark::Kind::Text ? leftOut.texts : leftOut.markers);
            continue;
        }
        marks.push_back({mark, 1, 0});
    }
    std::vector<SoundFileLoop> kept;
    for (const SoundFileLoop& loop : loops) {
        // Repeats can be nested but cannot overlap in part. After 0 to 100 is kept, 100 to 150 is
        // apart and 20 to 60 is nested, but 50 to 150 crosses it. The loop given first wins.
        const bool crosses = std::any_of(kept.begin(), kept.end(), [&](const SoundFileLoop& other) {
            const bool apart = loop.end <= other.start || other.end <= loop.start;
            const bool nested = (loop.start >= other.start && loop.end <= other.end) ||
                                (other.start >= loop.start && other.end <= loop.end);
            return !apart && !nested;
        });
        if (loop.end <= loop.start || loop.end > frames || crosses) {
            ++leftOut.loops;
            continue;
        }
        kept.push_back(loop);
        StructureMark start;
        start.kind = StructureMark::Kind::RepeatStart;
        start.position = loop.start;
        start.value = repeatOfPlays(loop.count);
        StructureMark end;
        end.kind = StructureMark::Kind::RepeatEnd;
        end.position = loop.end;
        // Each end carries the frame of the opposite one, which settles the order where several
        // parts start or end together.
        marks.push_back({start, 2, loop.end});
        marks.push_back({end, 0, loop.start});
    }
    // Ends sort before starts, so parts 0 to 50 and 50 to 90 do not appear nested. For 0 to 100
    // and 40 to 100, the ends at 100 compare 40 with 0, and the inner part, with the later start,
    // ends first.
    std::stable_sort(marks.begin(), marks.end(), [](const Placed& a, const Placed& b) {
        if (a.mark.position != b.mark.position) {
            return a.mark.position < b.mark.position;
        }
        if (a.order != b.order) {
            return a.order < b.order;
        }
        // Nested parts: the outer one starts first and ends last.
        return a.order != 1 && a.other > b.other;
    });
    for (Placed& placedMark : marks) {
        structure.marks.push_back(std::move(placedMark.mark));
    }
    return structure;
}

void parseAiffStructure(const std::vector<std::uint8_t>& mark,
                        const std::vector<std::uint8_t>& inst, std::vector<SoundFileCue>& cues,
                        std::vector<SoundFileLoop>& loops) {
    std::vector<SoundFileCue> markers;
    // A chunk too short for its own count gives no markers, and then no loops either, as these
    // need markers.
    if (mark.size() >= 2) {
        const std::uint32_t count = big16(mark, 0);
        std::size_t at = 2;
        // A marker takes at least seven bytes: id (2), frame (4) and the length of its name (1).
        // The count is not relied on alone: reading stops where the data does.
        for (std::uint32_t n = 0; n < count && at + 7 <= mark.size(); ++n) {
            const std::uint32_t id = big16(mark, at);
            const std::uint32_t frame = big32(mark, at + 2);
            const std::size_t length = mark[at + 6];
            if (at + 7 + length > mark.size()) {
                break;
            }
            markers.push_back(
                {id, frame,
                 std::string(mark.begin() + static_cast<std::ptrdiff_t>(at + 7),
                             mark.begin() + static_cast<std::ptrdiff_t>(at + 7 + length))});
            // The count byte and the text take an even number of bytes.
            at += 7 + length + ((length + 1) % 2);
        }
    }
    std::vector<std::uint32_t> loopMarkers;
    // Where an id occurs twice, the first marker counts. The pointers stay valid because `markers`
    // does not change after this.
    auto findMarker = [&](std::uint32_t id) -> const SoundFileCue* {
        for (const SoundFileCue& marker : markers) {
            if (marker.id == id) {
                return &marker;
            }
        }
        return nullptr;
    };
    // The sustain loop at offset 8, the release loop at 14: a play mode and two markers.
    constexpr std::size_t LoopOffsets[] = {8, 14};
    for (const std::size_t offset : LoopOffsets) {
        // Any play mode but none is read as a plain loop, so the backward pass of a forward and
        // backward loop is not kept.
        if (inst.size() < offset + 6 || big16(inst, offset) == AiffNoLoop) {
            continue;
        }
        const SoundFileCue* begin = findMarker(big16(inst, offset + 2));
        const SoundFileCue* end = findMarker(big16(inst, offset + 4));
        if (begin == nullptr || end == nullptr) {
            continue;
        }
        // 0 means without end and stays for labels such as "loop" or "loop xyz"; "loop x3" gives
        // 3.
        std::uint32_t count = 0;
        if (startsWith(begin->label, LoopCountLabel)) {
            (void)wholeNumber(begin->label.substr(std::char_traits<char>::length(LoopCountLabel)),
                              UINT32_MAX, count);
        }
        loops.push_back({begin->frame, end->frame, count});
        loopMarkers.push_back(begin->id);
        loopMarkers.push_back(end->id);
    }
    for (const SoundFileCue& marker : markers) {
        // Compared by id, not by frame: another marker standing at a loop's end remains a cue
        // point.
        if (std::find(loopMarkers.begin(), loopMarkers.end(), marker.id) == loopMarkers.end()) {
            cues.push_back(marker);
        }
    }
}

std::string aiffLoopLabel(std::uint32_t count) {
    return count == 0 ? LoopLabel : LoopCountLabel + std::to_string(count);
}

std::vector<std::uint8_t> aiffMarkerChunk(const std::vector<SoundFileCue>& cues,
                                          const std::vector<SoundFileLoop>& loops) {
    std::vector<SoundFileCue> markers = cues;
    // Loop markers take two ids each in this order, start then end. aiffInstrumentChunk() counts
    // the same way and must be changed along with it.
    std::uint32_t id = firstLoopMarkerId(cues);
    for (std::size_t n = 0; n < loops.size() && n < 2; ++n) {
        markers.push_back({id++, loops[n].start, aiffLoopLabel(loops[n].count)});
        markers.push_back({id++, loops[n].end, LoopEndLabel});
    }
    std::vector<std::uint8_t> mark;
    putBig16(mark, static_cast<std::uint32_t>(markers.size()));
    for (const SoundFileCue& marker : markers) {
        putBig16(mark, marker.id);
        putBig32(mark,
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(marker.frame, UINT32_MAX)));
        // The length has to fit the single byte before the name, so a longer label is cut.
        const std::string name = marker.label.substr(0, AiffLongestName);
        mark.push_back(static_cast<std::uint8_t>(name.size()));
        mark.insert(mark.end(), name.begin(), name.end());
        // The length byte and name are padded to an even size, as the reader skips them: a name of
        // 4 bytes gets a zero after it, one of 3 does not.
        if ((name.size() + 1) % 2 != 0) {
            mark.push_back(0);
        }
    }
    return mark;
}

std::vector<std::uint8_t> aiffInstrumentChunk(const std::vector<SoundFileCue>& cues,
                                              const std::vector<SoundFileLoop>& loops) {
    // Base note 60, no detune, the whole range of notes and velocities, no gain; then the
    // sustain and release loops, forward between their markers.
    std::vector<std::uint8_t> inst = {60, 0, 0, 127, 1, 127, 0, 0};
    std::uint32_t id = firstLoopMarkerId(cues);
    for (std::size_t n = 0; n < 2; ++n) {
        // The first loop becomes the sustain loop and the second the release loop. A missing one
        // is still written as six zero bytes, so the chunk is always 20 bytes long.
        if (n < loops.size()) {
            putBig16(inst, AiffForwardLoop);
            putBig16(inst, id);
            putBig16(inst, id + 1);
            id += 2;
        } else {
            putBig16(inst, AiffNoLoop);
            putBig16(inst, 0);
            putBig16(inst, 0);
        }
    }
    return inst;
}

}  // namespace voxthin
