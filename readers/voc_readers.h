#pragma once
// What other programs' readers of voice files do with each part of the format, as one
// table: for each reader and each feature (a block type, a coding, stereo, several sound
// blocks, a change of rate, a long block, a block type the format does not define) what
// the reader does with it, in words, and the public document or thread it comes from.
// Everything else here is derived from the rows: the judgement of a file for a reader,
// from the pieces that the one voice-file reader gives during the survey's walk, and the
// form of voice file that a reader plays whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The readers the table knows, in the order that "all" lists them.
enum class KnownReader {
    Libsndfile,  // libsndfile's src/voc.c (sf_open)
    Sox,         // SoX's src/voc.c
    Ffmpeg,      // FFmpeg's libavformat vocdec.c and voc_packet.c
    SdlMixer,    // SDL2_mixer 2's load_voc.c (Mix_LoadWAV_RW)
    SdlSound,    // SDL_sound 1.x decoders/voc.c (Sound_DecodeAll)
    Scummvm,     // ScummVM's audio/decoders/voc.cpp
    Allegro,     // Allegro 5's acodec addon, voc.c (al_load_sample)
};
constexpr std::size_t KnownReaderCount = 7;

// "libsndfile", "sox", "ffmpeg", "sdl-mixer", "sdl-sound", "scummvm", "allegro": the names
// the command line takes.
const char* knownReaderName(KnownReader reader);
// The reader of `name` (exactly as knownReaderName gives it); false when none is.
bool findKnownReader(const std::string& name, KnownReader& reader);
// Every reader, in the order of the enumeration.
const std::vector<KnownReader>& allKnownReaders();
// "libsndfile, sox, ffmpeg, sdl-mixer, sdl-sound, scummvm, allegro".
std::string knownReaderList();

// What the table tells of each reader as a program: its full name, and the version that
// the tests check its rows against where it is installed here (empty where it cannot be:
// a reader with no library of its own in Debian).
struct KnownReaderInfo {
    KnownReader reader;
    const char* title;        // "SDL2_mixer 2"
    const char* checkedWith;  // "SDL2_mixer 2.6.2 (Debian 12)", or ""
};
const KnownReaderInfo& knownReaderInfo(KnownReader reader);

// A part of the format that readers treat differently. Each sound block shows several:
// its block type, its coding, its channels, whether it is a later sound block and
// whether its rate differs from the first one's.
enum class VocFeature {
    SoundData,          // block type 1
    Continuation,       // block type 2
    Silence,            // block type 3
    Marker,             // block type 4
    Text,               // block type 5
    Repeat,             // block type 6 and the part it repeats, up to its end
    Extended,           // block type 8, with the type 1 block after it
    NewSound,           // block type 9
    UnsignedEightBit,   // 8-bit unsigned PCM
    Adpcm4,             // 8-bit sound as 4-bit Creative ADPCM
    Adpcm3,             // 8-bit sound as 2.6-bit Creative ADPCM
    Adpcm2,             // 8-bit sound as 2-bit Creative ADPCM
    SignedSixteenBit,   // 16-bit signed PCM
    ALaw,               // A-law (type 9 codec 6)
    MuLaw,              // mu-law (type 9 codec 7)
    Adpcm16,            // 16-bit sound as 4-bit Creative ADPCM (type 9 codec 0x0200)
    BitsOfOtherCoding,  // a type 9 block whose bits are not its codec's (codec 0 with 16 bits)
    Stereo,             // two channels
    ManyChannels,       // more than two channels
    SeveralSounds,      // a sound block (type 1 or 9) after the first one
    RateChange,         // a sound block at another rate than the first
    LongBlock,          // a block longer than the reader's longest (ReaderRow::limit)
    UnknownBlock,       // a block type the format does not define
    AfterNewSound,      // any block after a type 9 block
    OtherVersion,       // a header version other than 1.00, 1.10 and 1.20
    OtherHeaderSize,    // a header size other than 26
    CheckWordWrong,     // a check word that does not match the version
    RepeatEnd,          // block type 7 itself, a block of no body (Repeat: the part it ends)
    // What old games' files hold (voc/voc_reader.h, VocOddity).
    ContainerPrefix,         // a VTLK container's 8 bytes before the header
    SyncPrefix,              // a VCTL block of lip-sync times before the header (or its VTLK)
    OtherSignature,          // a header text other than "Creative Voice File"
    Version100,              // version 1.00 (0x0100) with its check word
    LengthZero,              // a sound block whose length field is 0, read to the end of the file
    RepeatEndWithoutLength,  // block type 7 without its 3-byte length field
    UnknownPackType,         // a pack type (type 1 or 8) that the format does not define
    UnknownCodec,            // a codec (type 9) that the format does not define
    // What SoX and FFmpeg write, or a file cut off before its end.
    NoTerminator,         // the blocks run to the end of the file, with no terminator
    NewSoundLengthShort,  // a type 9 block whose length is 8 bytes short of its data (SoX)
};
constexpr std::size_t VocFeatureCount = 38;

// Whether a feature is the header's (or what comes before it), which every reader meets
// before any block.
bool isHeaderFeature(VocFeature feature);

// "block type 1", "4-bit ADPCM", "a change of rate", ...: the feature as the table and the
// inspector name it (words/source_words.h names the block types).
const char* vocFeatureWords(VocFeature feature);

// What a reader does with a feature.
enum class ReaderAction {
    Reads,        // plays it as the file has it
    Ignores,      // passes over it, and nothing that sounds is lost (a marker, a text)
    Drops,        // leaves it out and plays on (silence not played, a block not read)
    Stops,        // plays what came before it, and nothing from there on
    Refuses,      // refuses the whole file: nothing plays
    PlaysOnce,    // plays a repeated part once, whatever its count
    FirstRate,    // plays it at the first sound block's rate
    AsSamples,    // plays its bytes as 8-bit samples: noise where there should be sound or none
    StopsAfter,   // plays it (a silence block: one sample short), and nothing after it
    LosesPlace,   // reads past its end: the blocks after it are read out of step, as noise
    OtherCoding,  // decodes it as another coding than it is
    OtherRate,    // plays it at a rate that the file does not give
    Crashes,      // the reader's process dies (a division by zero): nothing plays
};
// "reads", "ignores", "drops", "stops at", "refuses", ...
const char* readerActionWords(ReaderAction action);

// One row of the table.
struct ReaderRow {
    KnownReader reader;
    VocFeature feature;
    ReaderAction action;
    // What it does while no sound has been read: with a block before the first sound
    // block, or with the first sound block itself (a reader that takes the first block
    // for the file's format refuses what it stops at later). `action` where it is alike.
    ReaderAction beforeSound;
    // LongBlock: the length field of the longest block that the reader reads, in bytes.
    std::uint32_t limit;
    const char* words;   // what happens, in a few words
    const char* source;  // the public document, thread or source file it comes from (URL)
    // Whether the tests check this row against the installed reader (checkedWith); the
    // row then says what that version does, where a source says otherwise of another.
    bool checked;
    const char* beforeSoundWords;  // what happens in the case of beforeSound; `words` if alike
};

// Every row, reader by reader in the order of KnownReader, feature by feature in the order
// of VocFeature: KnownReaderCount * VocFeatureCount rows.
const std::vector<ReaderRow>& readerTable();
const ReaderRow& readerRow(KnownReader reader, VocFeature feature);

// Something of a file that a reader does not play as the file has it, or where it stops
// or what it refuses: the feature and row, and where the block is.
struct ReaderEvent {
    VocFeature feature = VocFeature::SoundData;
    ReaderAction action = ReaderAction::Reads;
    std::uint64_t offset = 0;  // of the block
    int blockType = -1;        // of the block
    std::uint64_t count = 1;   // how many blocks showed it (the first of them at `offset`)
    bool beforeSound = false;  // met while no sound had been read: the row's beforeSound
};

// What a reader makes of one file.
struct ReaderVerdict {
    enum class Outcome {
        PlaysWhole,  // every part that sounds, as the file has it
        PlaysPart,   // it plays, but drops, stops or changes something (events, stop)
        Refuses,     // nothing plays: `refusal`
    };
    KnownReader reader = KnownReader::Libsndfile;
    Outcome outcome = Outcome::PlaysWhole;
    // Whatever it drops or plays otherwise than the file has it, in file order, each
    // feature once with its count (Drops, PlaysOnce, FirstRate, AsSamples, OtherCoding,
    // OtherRate).
    std::vector<ReaderEvent> events;
    bool stopped = false;
    ReaderEvent stop;     // where it stops, when `stopped`
    ReaderEvent refusal;  // why it refuses, when Refuses
    // What it plays: frames at the first sound's rate (silence it plays counted at that
    // rate, a repeated part as often as it plays it, without end once), and seconds.
    std::uint64_t frames = 0;
    double seconds = 0.0;
    // The same of the whole file as it plays once through (repeats as their counts say).
    std::uint64_t fileFrames = 0;
    double fileSeconds = 0.0;
};

// Judges a file for readers as the survey walks it: add() each piece that surveyVocFile's
// `each` shows, then finish() with the survey it returns. Holds a few words of state for
// each reader, whatever the number of blocks.
class ReaderCheck {
  public:
    explicit ReaderCheck(const std::vector<KnownReader>& readers);
    void add(const VocPiece& piece);
    // Takes what only the end of the walk tells (a block type the format does not define,
    // where the walk ended) and closes the verdicts.
    void finish(const VocSurvey& survey);
    // One for each reader given, in that order; whole after finish().
    const std::vector<ReaderVerdict>& verdicts() const { return verdicts_; }

  private:
    struct Part {  // a repeated part: its count, the frames and seconds inside
        std::uint16_t count;
        std::uint64_t frames;
        double seconds;
    };
    // What one reader has made of the file so far.
    struct State {
        const ReaderRow* rows = nullptr;  // the reader's rows, in the order of VocFeature
        bool soundRead = false;           // it has read a sound block
        bool ended = false;               // stopped or refused: nothing more counts
        std::vector<Part> open;           // the parts it repeats, innermost last
        // Of the last type 9 block it read: its data bytes and bytes a frame (0 before
        // one), and the bytes after it that it takes as its samples.
        std::uint64_t newSoundBytes = 0;
        std::uint32_t sampleFrameBytes = 0;
        std::uint64_t sampleBytes = 0;
        // Adds what it plays to the innermost open part, or to the verdict.
        void add(ReaderVerdict& verdict, std::uint64_t frames, double seconds);
        // Ends the innermost part: what it holds, as often as it plays.
        void close(ReaderVerdict& verdict);
    };
    void closeFileRepeat();
    // What a piece holds: frames of sound or samples of silence at its own rate, as many
    // counted at the first sound's rate, and how long they last.
    struct Amount {
        std::uint64_t ownFrames;
        std::uint64_t frames;
        double seconds;
    };
    // What reader `at` makes of `piece`, which shows `features`.
    void judge(std::size_t at, const VocFeature* features, std::size_t featureCount,
               const VocPiece& piece, const Amount& amount);
    static void noteEvent(ReaderVerdict& verdict, const ReaderEvent& event);
    // Adds `bytes` taken as samples of the type 9 block before them, as whole frames.
    void addSampleBytes(ReaderVerdict& verdict, State& state, std::uint64_t bytes);
    std::vector<ReaderVerdict> verdicts_;
    std::vector<State> states_;
    std::size_t playing_ = 0;  // readers that have neither stopped nor refused
    // Of the file as the walk goes, the same for every reader.
    bool haveSound_ = false;
    bool newSoundSeen_ = false;
    bool streamBegun_ = false;
    double firstRate_ = 0.0;
    std::uint64_t fileFrames_ = 0;
    double fileSeconds_ = 0.0;
    std::vector<Part> openRepeats_;
};

// The pure form: every piece of a file in order, and its survey.
ReaderVerdict judgeVocFile(KnownReader reader, const std::vector<VocPiece>& pieces,
                           const VocSurvey& survey);

// The voice files a reader plays whole, as its rows give them: what a target must keep to
// for that reader.
struct ReaderTargetForm {
    bool soundData = false;       // reads type 1 blocks of 8-bit unsigned mono sound
    bool continuation = false;    // reads type 2 blocks after them
    bool newSound = false;        // reads type 9 blocks
    bool sixteenBit = false;      // reads 16-bit PCM (in a type 9 block)
    bool extendedStereo = false;  // reads stereo 8-bit sound of a type 8 block before type 1
    std::uint32_t channels = 1;   // the most it reads (255: all that a type 9 block states)
    bool exactRate = false;  // takes a rate as a number of Hz (type 9), not only by time constant
    bool severalSounds = false;      // reads more than one sound block (type 1 or 9)
    bool silence = false;            // plays silence blocks
    bool repeats = false;            // plays repeated parts as often as their counts say
    bool markers = false;            // passes over markers and texts without loss
    std::uint32_t longestBlock = 0;  // length field of the longest block it reads, in bytes
};
ReaderTargetForm readerTargetForm(KnownReader reader);

}  // namespace voxthin
