#pragma once
// One walk over a voice file before anything of it is converted, which every part that
// reads it shares (the exact way, the filter, both programs and the inspector): the
// sound it holds and its first block's format, where its markers, texts, repeats and
// silence stand in that sound, whatever is odd about it, and by one rule how it is read.
//
// The rule: a file that begins with Creative's signature and whose first block is an
// unpacked 8-bit sound block right after a 26-byte header is the single-block file that
// the exact way has always read, every byte from offset 32 to the end a sample, unless
// well-formed blocks follow that block. So it is read whether a terminator follows it,
// the end of the file, or bytes that are no block (a length that wrapped or saturated
// past 16 MB, bytes after the terminator).
// Every other file is read as its blocks say: the sound blocks in order, their samples
// joined, the rest kept as structure. So is a file of another header text or behind a
// container's prefix (voc_reader.h): its target gets a header of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/failure.h"
#include "voc/voc_blocks.h"
#include "voc/voc_format.h"
#include "voc/voc_reader.h"

namespace voxthin {

// The source rates converted, in samples per second: wide enough for every recording, and
// narrow enough that no file can make the filter's work explode.
constexpr double LowestSourceRate = 1000.0;
constexpr double HighestSourceRate = 768000.0;
// The most samples a source may hold, as the joined samples of the exact way must stay
// below 2 GiB: a few silence blocks of a voice file could otherwise stand for days.
constexpr std::uint64_t MostSourceSamples = 1ULL << 31;

// Whether a rate can be converted: from LowestSourceRate to HighestSourceRate.
bool convertibleSourceRate(double rate);

// A part of a source that is no sound but belongs to it, kept in the target as a block
// of its own where it stands in the sound.
struct StructureMark {
    enum class Kind { Silence, Marker, Text, RepeatStart, RepeatEnd };
    Kind kind = Kind::Marker;
    // Source: the frames of sound before it; target: the samples before it.
    std::uint64_t position = 0;
    std::uint16_t value = 0;  // the marker number, the repeat count
    std::string text;
    std::uint32_t silenceSamples = 0;  // Silence: 1 to 65536
    double silenceRate = 0.0;          // Silence: samples per second
};

// The marks of a file in order, at the frames of its sound before each (silence counts
// for none: it stays a block of its own), and the frames of its whole sound.
struct SourceStructure {
    std::vector<StructureMark> marks;
    std::uint64_t frames = 0;
};

// What a conversion leaves out of a structure that its target or its source cannot hold:
// markers, texts and repeated parts (loops).
struct StructureLeftOut {
    std::uint32_t markers = 0;
    std::uint32_t texts = 0;
    std::uint32_t loops = 0;
    bool any() const { return markers + texts + loops > 0; }
};

enum class VocLayout {
    NotVoiceFile,  // no header that the reader takes for a voice file's (voc_reader.h)
    ReadFailed,    // the file could not be read; nothing else is known
    WholeFile,     // the single-block file of the rule: every byte from offset 32 a sample
    Blocks,        // read as its blocks say
};

// What a conversion reads of the sound of a WholeFile source.
struct WholeFileSound {
    // The exact way takes every byte from offset 32 to the end of the file, the
    // terminator and what follows it included: frames of the survey.
    // The filter takes the sound block's samples and the bytes after them that are no
    // block, up to this offset: without the terminator, which is no sound.
    std::uint64_t filteredEnd = 0;
};

struct VocSurvey {
    VocHeader header;
    VocLayout layout = VocLayout::NotVoiceFile;

    // Whether there is sound at all, and the first sound block's format: encoding,
    // channels and rate, the rate of the whole sound.
    bool hasSound = false;
    VocSoundFormat sound;
    // The file begins as a single-block file does: a 26-byte header and an unpacked
    // 8-bit sound block of a time constant there, whose first 32 bytes a target copies.
    bool standardPrefix = false;
    // Every sound block holds unpacked 8-bit mono samples of a time constant (types 1
    // and 2): the exact way reads them, unless exactRefusal says why not.
    bool eightBitMono = false;
    Failure exactRefusal;   // why the exact way does not convert the sound, if it does not
    Failure filterRefusal;  // why the filter does not, if it does not

    // Frames of sound the file holds (silence not counted), and as many as the blocks'
    // lengths declare (more where a block runs past the end of the file). WholeFile: the
    // bytes from offset 32 to the end, and the samples the sound block declares.
    std::uint64_t frames = 0;
    std::uint64_t framesDeclared = 0;
    WholeFileSound wholeFile;
    // Where the terminator is; -1 when the blocks end without one.
    std::int64_t terminatorOffset = -1;
    // Blocks with a whole header, the terminator not counted.
    std::uint64_t blocks = 0;
    // Blocks: the markers, texts, repeats and silence, where they stand in the sound.
    SourceStructure structure;

    // Whatever the reader found odd, in file order: the first VocReader::MostNotes of it,
    // how many there were in all, and whether any is a fault.
    std::vector<VocOddityNote> oddities;
    std::uint64_t oddityCount = 0;
    bool faulty = false;
    // What a conversion of the file warns about, having converted it all the same (a cut
    // in the sound is told by frames and framesDeclared instead).
    std::vector<VocOddityNote> warnings;

    bool hasTerminator() const { return terminatorOffset >= 0; }
    // The frames of sound that a conversion reads and the structure's positions count: of
    // a WholeFile source, its sound block's samples and the bytes after them that are no
    // block (up to wholeFile.filteredEnd); of any other, `frames`.
    std::uint64_t soundFrames() const {
        return layout == VocLayout::WholeFile ? wholeFile.filteredEnd - VocPrefixSize : frames;
    }
};

// What a walk shows of every piece as it meets it: the piece, and the frames of sound
// before it (as the marks count them: where a sound block's first frame stands).
using VocPieceVisitor = std::function<void(const VocPiece& piece, std::uint64_t framesBefore)>;

// Walks the whole of `file` once. `each`, when given, is shown every piece as it is met.
VocSurvey surveyVocFile(ByteSource& file, const VocPieceVisitor& each = {});

// Whether an oddity met in the blocks stops a conversion of them: a block type the format
// does not define, a block too short for its settings, a continuation of no sound, a
// channel count of none. What is merely cut off or written the way some program writes
// it is converted as far as it goes.
bool stopsConversion(VocOddity kind);

// The rule for a file whose first block is an unpacked 8-bit sound block right after a
// 26-byte header: what the walk found after that block.
struct FirstBlockFacts {
    std::uint64_t fileSize = 0;
    std::uint32_t length = 0;  // the first block's length field
    // A block header of a defined type (not the terminator) stands right after it.
    bool blockAfter = false;
    // A later block stops a conversion (stopsConversion).
    bool laterFault = false;
    // The last block runs past the end of the file, and its type.
    bool laterCut = false;
    std::uint8_t laterCutType = 0;
};
// Whether the file is read whole, every byte from offset 32 a sample: nothing that reads
// as a block follows the first one, or what follows is damaged as well-formed blocks
// cut short are not. A length that wrapped past 16 MB (as a writer of one block puts
// the file's length less 31 in its 24 bits) or saturated there is followed by samples,
// which read as a block only by chance: then only blocks that end well count, or a
// continuation cut short after a saturated one, as this program writes large targets.
bool readsAsWholeFile(const FirstBlockFacts& facts);

}  // namespace voxthin
