#pragma once
// The one reader of voice files. It reads the header, then walks the blocks once, in file
// order, and gives one piece for each block: sound of a stated encoding, rate and channel
// count (packed encodings included, as encodings, with where their data lies, so that a
// decoder can be put behind it), silence of a length, a marker, a text, the start of a
// repeated part with its count, its end, and the extended block's settings. Whatever is
// odd about the file (a length past its end, bytes after the terminator, a change of
// rate, a block type the format does not define, ...) is noted as it is met.
//
// It reads what other programs write as far as their data goes: a header of another size
// than 26 where the header says so, files without a terminator, sound spread over many
// blocks, and the new-format block whose length its writer put 8 bytes short (see
// VocOddity::NewSoundLengthShort). Nothing here trusts a length it reads.
//
// And what old games' files hold, each noted as its VocOddity: a version no document
// defines (UnknownVersion), a text other than Creative's where the rest of the header
// vouches for it (OtherSignature), the header behind a container's prefix
// (ContainerPrefix), a sound block whose length is 0 (LengthZero), and a repeat end
// without its length field (RepeatEndWithoutLength); a pack type or codec that voice
// files do not define is a fault (UnknownCoding). A file that begins "Creative Voice File"
// and 0x1A is read as it always was, whatever its header holds; one without the 0x1A at
// offset 19 is no voice file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voc/voc_blocks.h"
#include "voc/voc_format.h"

namespace voxthin {

struct VocHeader {
    // Read as a voice file: "Creative Voice File" and 0x1A at `start`, or another text
    // before the 0x1A that the rest of the header vouches for (VocOddity::OtherSignature).
    bool signature = false;
    bool creativeText = false;     // the text is "Creative Voice File"
    std::uint64_t start = 0;       // of the header: 0, or after a container's prefix
    std::string text;              // the 19 bytes before the 0x1A, as the file has them
    std::uint16_t size = 0;        // the header size field: where the first block begins
    std::uint16_t version = 0;     // minor byte first, 0x010A for 1.10
    std::uint16_t checkWord = 0;   // ~version + 0x1234 in a well-formed file
    std::uint64_t firstBlock = 0;  // where the walk begins: start + `size`, or + 26 below that
    bool checkWordMatches() const {
        return checkWord == static_cast<std::uint16_t>(~version + 0x1234u);
    }
    // Creative's signature at the start of the file, as the single-block file has it.
    bool creativeAtStart() const { return signature && creativeText && start == 0; }
};

// The tags of the prefixes before some games' voice files (VocOddity::ContainerPrefix):
// SCUMM's container of a voice file, and its block of lip-sync times before one.
constexpr char VocContainerTag[] = "VTLK";
constexpr char VocSyncTag[] = "VCTL";

// The versions that the format's documents define: 1.10, and 1.20 of the new-format block.
bool isDocumentedVocVersion(std::uint16_t version);

// How a sound block stores its samples.
enum class VocEncoding {
    UnsignedEightBit,  // unsigned 8-bit PCM, silence at 128
    SignedSixteenBit,  // signed 16-bit little-endian PCM
    CreativeAdpcm4,    // pack type 1: 8-bit samples as 4-bit ADPCM, reference byte first
    CreativeAdpcm3,    // pack type 2: 8-bit samples as 2.6-bit ADPCM (3 to a byte), reference first
    CreativeAdpcm2,    // pack type 3: 8-bit samples as 2-bit ADPCM, reference byte first
    CreativeAdpcm16,   // new-format codec 0x0200: 16-bit samples as 4-bit ADPCM
    ALaw,              // new-format codec 0x0006
    MuLaw,             // new-format codec 0x0007
    Unknown,           // a pack type or codec the format does not define: `code` says which
};

struct VocSoundFormat {
    VocEncoding encoding = VocEncoding::UnsignedEightBit;
    // As the file stores it: the pack type (sound and extended blocks) or the codec
    // (new-format blocks).
    std::uint16_t code = 0;
    std::uint32_t bits = 8;  // bits per sample as a type 9 block states them; 8 for the others
    std::uint32_t channels = 1;
    double rate = 0.0;  // frames per second, exactly as the block's settings give it
    // The block's own time constant when an 8-bit one sets the rate (a sound block with
    // no extended block before it), which the exact way converts; 16-bit ones (extended
    // block) are in `wideTimeConstant`.
    bool hasTimeConstant = false;
    TimeConstant timeConstant = 0;
    bool hasWideTimeConstant = false;
    std::uint16_t wideTimeConstant = 0;

    bool isPacked() const {
        return encoding != VocEncoding::UnsignedEightBit &&
               encoding != VocEncoding::SignedSixteenBit;
    }
    // Bytes of one frame of PCM; 0 for the packed encodings.
    std::uint32_t pcmFrameBytes() const;
    // Bits per sample of the coding, whichever block states it: 16 for 16-bit PCM, 4, 2.6
    // and 2 for the ADPCM of 8-bit sound (as its name has it: 3 samples to a byte), 4
    // for that of 16-bit sound, 8 for A-law and mu-law; `bits` for a coding not defined.
    double codingBits() const;
};

// Whether two rates of sound blocks are one rate, as writers give them.
bool sameVocRate(double first, double other);

struct VocPiece {
    enum class Kind {
        Sound,        // `format`, `dataOffset`, `dataLength`, `continuation`
        Silence,      // `silenceSamples` at `silenceTimeConstant`
        Marker,       // `value`: the marker number
        Text,         // `text`
        RepeatStart,  // `value`: the count of repeats, 0xFFFF without end
        RepeatEnd,
        Settings,  // an extended block: `format` for the sound block after it
    };
    Kind kind = Kind::Sound;
    VocBlock block;  // the block it comes from: offset, type, length, bytes present

    VocSoundFormat format;
    std::uint64_t dataOffset = 0;  // of the first data byte in the file
    std::uint64_t dataLength = 0;  // data bytes the file holds, maybe 0
    // A continuation block: its data goes on from the sound block before it, so a packed
    // stream has no reference byte here and a frame may straddle the two.
    bool continuation = false;

    std::uint32_t silenceSamples = 0;  // 1 to 65536
    TimeConstant silenceTimeConstant = 0;
    std::uint16_t value = 0;
    std::string text;  // without its terminating zero

    // Samples per second of the silence, from its time constant.
    double silenceRate() const;
};

// Whatever is odd about a file, as the reader meets it. `offset` is where; the values
// say more, as each kind notes below.
enum class VocOddity {
    NotVoiceFile,         // no signature: nothing is walked
    HeaderSizeTooSmall,   // `first`: the header size field, below 26; the walk begins at 26
    HeaderSizePastEnd,    // `first`: the header size field, past the end of the file at
                          // `offset` (its size); no block is walked
    CheckWordWrong,       // `first`: the check word, `second`: the one the version calls for
    LengthPastEnd,        // `first`: the block's length, `second`: the bytes the file holds
    HeaderCutOff,         // the file ends inside the block header at `offset`
    NoTerminator,         // the blocks end at `offset`, the end of the file, with no terminator
    TrailingBytes,        // `first` bytes after the terminator at `offset`
    NewSoundLengthShort,  // `first`: the stated length, `second`: the length read (8 more)
    RateChange,           // `first`, `second`: the rate before and this block's, in Hz
    LayoutChange,         // the encoding or channel count changes at this sound block
    UnknownBlockType,     // `first`: the type; the walk ends here
    BlockTooShort,        // `first`: the length, `second`: the settings the type needs
    ContinuationFirst,    // a continuation block with no sound block before it
    BadChannelCount,      // `first`: the channel count stated
    ReadFailed,           // the file could not be read at `offset`; the walk ends
    // Not the reader's but the survey's (voc_survey.h), of a file read whole: `first`
    // bytes from `offset`, where the first sound block ends, to the end of the file, that
    // are no block and are converted as samples; `blockType` is the byte at `offset`.
    SamplesAfterSound,
    // Of old games' files: `text` the container's tag, `first` the bytes of its prefix;
    // `offset` where the prefix begins. The header follows it.
    ContainerPrefix,
    // `text` the 19 bytes before the 0x1A at `offset`, where the header begins; the header
    // size points to a block and the check word matches the version.
    OtherSignature,
    // `first`: the version, one that no document defines; its check word matches it.
    UnknownVersion,
    // `first`: the bytes read as its data and settings, to the end of the file or to the
    // terminator that is its last byte (`second` 1).
    LengthZero,
    // A repeat end (type 7) whose length field is missing: the block that follows begins
    // right after its type byte at `offset`.
    RepeatEndWithoutLength,
    // `first`: the pack type (types 1 and 8) or the codec (type 9) that voice files do not
    // define, `second` the bits the block states.
    UnknownCoding,
};

struct VocOddityNote {
    VocOddity kind = VocOddity::NotVoiceFile;
    std::uint64_t offset = 0;
    int blockType = -1;  // of the block at `offset`, or -1 where there is none
    double first = 0;
    double second = 0;
    std::string text = {};  // the bytes the oddity is about: a header's text, a prefix's tag
};

// Whether an oddity means the file is damaged (a fault), rather than merely written the
// way some program writes it.
bool isVocFault(VocOddity kind);

class VocReader {
  public:
    enum class Step {
        Piece,   // `piece` holds the next block's piece
        End,     // no more: the terminator, the end of the data, or an unknown block type
        Failed,  // the file could not be read
    };

    // `file` holds the whole voice file and outlives the reader. The header is read here.
    explicit VocReader(ByteSource& file);

    const VocHeader& header() const { return header_; }
    // The next piece; once anything but Piece has come, the same comes again.
    Step next(VocPiece& piece);

    // The oddities met so far, in file order: the first MostNotes of them, and how many
    // there were in all.
    static constexpr std::size_t MostNotes = 64;
    const std::vector<VocOddityNote>& oddities() const { return notes_; }
    std::uint64_t oddityCount() const { return noteCount_; }
    // Whether any oddity met so far is a fault.
    bool faulty() const { return faulty_; }
    // The first fault met, for a one-line refusal; valid when faulty().
    const VocOddityNote& firstFault() const { return firstFault_; }
    // The blocks met so far with a whole header, the terminator not counted.
    std::uint64_t blocksRead() const { return blocks_; }
    // Where the terminator is, once End came from it; -1 otherwise.
    std::int64_t terminatorOffset() const { return terminator_; }

  private:
    void note(VocOddity kind, std::uint64_t offset, int blockType = -1, double first = 0,
              double second = 0, std::string text = {});
    // Finds the header of a voice file: at the start, or after the container prefixes
    // that it notes, where `header_.start` is set; its first 26 bytes in `start`. False
    // when there is none, or a read failed (`readFailed`).
    bool findHeader(std::uint8_t* start, bool& readFailed);
    // Whether `bytes`, the 26 at `at`, are the header of a voice file: Creative's
    // signature, or another text before the 0x1A that the rest of the header vouches for.
    bool headerAt(std::uint64_t at, const std::uint8_t* bytes, bool& readFailed);
    // What begins at `at`: a block of a defined type, whole within the file (or a sound
    // block of length 0, which runs to the end), the terminator as the file's last byte,
    // or nothing that reads as either.
    enum class Begins { Nothing, Block, Terminator };
    Begins whatBeginsAt(std::uint64_t at, bool& readFailed);
    // Whether the repeat end at `at` has no length field: what its field says leads to no
    // block, and a block begins right after its type byte.
    bool repeatEndWithoutLength(std::uint64_t at, bool& readFailed);
    Step end(Step step);
    bool readBody(const VocBlock& block, std::uint8_t* bytes, std::uint32_t size);
    Step sound(const VocBlock& block, VocPiece& piece);
    Step newSound(VocBlock& block, VocPiece& piece);
    // Makes `piece` the sound of `block`, whose data follows `settingsSize` bytes of
    // settings, noting a change of rate or layout from the sound before it.
    void takeSound(const VocBlock& block, const VocSoundFormat& format, std::uint32_t settingsSize,
                   VocPiece& piece);
    bool cleanBlocksBetween(std::uint64_t from, std::uint64_t terminator);

    ByteSource& file_;
    VocHeader header_;
    std::uint64_t offset_ = 0;  // of the next block
    bool ended_ = false;
    Step endStep_ = Step::End;
    std::int64_t terminator_ = -1;
    std::uint64_t blocks_ = 0;
    bool haveSound_ = false;
    VocSoundFormat sound_;  // of the last sound block, for its continuations
    bool extendedPending_ = false;
    VocSoundFormat extended_;
    std::uint64_t openRepeats_ = 0;  // repeat starts without their end yet
    std::vector<VocOddityNote> notes_;
    std::uint64_t noteCount_ = 0;
    bool faulty_ = false;
    VocOddityNote firstFault_;
};

// The frames that `bytes` of data in `format` decode to; `withReference`: the data begins
// a packed 8-bit stream, whose first byte (one for each channel) is the reference sample.
// Packed sound is counted as voc/packed_sound.h decodes it.
std::uint64_t vocFramesIn(const VocSoundFormat& format, std::uint64_t bytes, bool withReference);

}  // namespace voxthin
