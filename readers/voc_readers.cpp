/*
 * Tells what known readers of Creative voice files do with a given file: how much they play, where
 * they stop and why they refuse. Fixed tables hold a reader's action for a feature of the format,
 * and readerTable() joins them into one list that readerRow() indexes. ReaderCheck takes the
 * file's pieces in order through add(), which turns a piece into features for judge() to look up
 * for the readers still playing; finish() must come last, as it adds what the survey knows of
 * header and ending and settles the verdicts. readerTargetForm() draws on the same table.
 */
#include "readers/voc_readers.h"

#include <array>
#include <cmath>

#include "voc/voc_format.h"

namespace voxthin {

namespace {

using A = ReaderAction;
using F = VocFeature;
using R = KnownReader;

constexpr const char* LibsndfileSource =
    "https://github.com/libsndfile/libsndfile/blob/1.2.0/src/voc.c";
// Points to the master branch and not to a release, so what stands there can change while the rows
// that cite it stay as they are.
constexpr const char* SoxSource = "https://github.com/chirlu/sox/blob/master/src/voc.c";
constexpr const char* FfmpegSource =
    "https://github.com/FFmpeg/FFmpeg/blob/n5.1/libavformat/voc_packet.c";
// A second source for the same reader: the rows on what stands before the header, on its text and
// on version 1.00 cite the demuxer with its probe, the other rows the code that walks the blocks.
constexpr const char* FfmpegDemuxerSource =
    "https://github.com/FFmpeg/FFmpeg/blob/n5.1/libavformat/vocdec.c";
constexpr const char* SdlMixerSource =
    "https://github.com/libsdl-org/SDL_mixer/blob/release-2.6.2/src/codecs/load_voc.c";
constexpr const char* SdlSoundSource =
    "https://github.com/icculus/SDL_sound/blob/stable-1.0/decoders/voc.c";
constexpr const char* ScummvmSource =
    "https://github.com/scummvm/scummvm/blob/master/audio/decoders/voc.cpp";
constexpr const char* AllegroSource =
    "https://github.com/liballeg/allegro5/blob/5.2.8.0/addons/acodec/voc.c";

// The longest block the format holds: its 24-bit length field.
constexpr std::uint32_t AnyLength = LargestBlockLength;
// The versions of the format that Creative's own programs write, 1.10 and 1.20 (with the
// type 9 block), minor byte first: the only ones some readers take.
constexpr std::uint16_t Version110 = 0x010A;
// The minor version is a plain number, not two decimal digits: 0x14 is 20, so 1.20 is 0x0114 and
// not 0x0120. Likewise 1.10 has 0x0A for its 10.
constexpr std::uint16_t Version120 = 0x0114;
// Version 1.00, which some games' files state and some readers take.
constexpr std::uint16_t Version100 = 0x0100;
// The most channels a type 9 block states: its one byte.
constexpr std::uint32_t MostNewSoundChannels = 255;

// One feature's row as the tables spell it, before readerTable() adds the reader and the length
// limit. The rows are filled by position, so a change to the order of these fields must be made in
// the tables too. The last field has a default so that a row whose words hold both before and
// after the first sound can leave it out.
struct RowText {
    // Says which feature the row is of, but a lookup goes by the row's place in its table and does
    // not compare this field: a row out of order would answer for another feature.
    F feature;
    // What the reader does once it has taken a sound block of the file; judge() goes by it from
    // then on. The features of the header are judged by this field alone, in finish().
    A action;
    // What the reader does while it has taken no sound block yet. The two part where a reader
    // looks for its first sound in another way than for later blocks: SoxRows refuse a file that
    // begins with a marker, while a marker after a sound makes the reader lose its place.
    A beforeSound;
    // Describes action, and beforeSound as well unless the row gives words of its own for that.
    const char* words;
    // Mostly the reader's own source file, but a row may cite an issue instead where that tells
    // more of the behaviour.
    const char* source;
    // False where no test file backs the action, as in the LongBlock rows and the whole of
    // ScummvmRows.
    bool checked;
    const char* beforeWords = nullptr;  // where beforeSound differs from action
};

// The rows of one reader, feature by feature in the order of VocFeature.
using ReaderRows = std::array<RowText, VocFeatureCount>;

// The rows of each reader, feature by feature in the order of VocFeature. Where a row is
// checked, its action is what the installed version does with the test's file for it
// (tests/readers/), whatever the source says of another version.
const ReaderRows LibsndfileRows = {{
    {F::SoundData, A::Reads, A::Reads,
     "reads one type 1 block; what follows it must be the terminator, or at most 6 bytes, "
     "which it plays as samples",
     LibsndfileSource, true},
    {F::Continuation, A::Refuses, A::Refuses,
     "more than one segment (\"incompatible VOC sections\")", LibsndfileSource, true},
    {F::Silence, A::Refuses, A::Refuses, "more than one segment (\"incompatible VOC sections\")",
     LibsndfileSource, true},
    {F::Marker, A::Refuses, A::Refuses, "more than one segment (\"incompatible VOC sections\")",
     LibsndfileSource, true},
    {F::Text, A::Refuses, A::Ignores,
     "refuses a text after the sound (\"incompatible VOC sections\")", LibsndfileSource, true,
     "passes over a text before the sound"},
    {F::Repeat, A::Refuses, A::PlaysOnce,
     "refuses a repeat start after the sound (\"incompatible VOC sections\")", LibsndfileSource,
     true, "passes over a repeat start before the sound: the part plays once"},
    {F::Extended, A::Reads, A::Reads, "reads a type 8 block and the type 1 block right after it",
     LibsndfileSource, true},
    {F::NewSound, A::Reads, A::Reads, "reads one type 9 block", LibsndfileSource, true},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", LibsndfileSource, true},
    {F::Adpcm4, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples",
     LibsndfileSource, true},
    {F::Adpcm3, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples",
     LibsndfileSource, true},
    {F::Adpcm2, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples",
     LibsndfileSource, true},
    {F::SignedSixteenBit, A::Reads, A::Reads, "reads 16-bit PCM", LibsndfileSource, true},
    {F::ALaw, A::Reads, A::Reads, "reads A-law", LibsndfileSource, true},
    {F::MuLaw, A::Reads, A::Reads, "reads mu-law", LibsndfileSource, true},
    {F::Adpcm16, A::Refuses, A::Refuses, "refuses codec 0x0200 (\"bad format\")", LibsndfileSource,
     true},
    {F::BitsOfOtherCoding, A::Reads, A::Reads,
     "reads codec 0 with 16 bits as 16-bit PCM (as SoX once wrote it)", LibsndfileSource, true},
    {F::Stereo, A::Reads, A::Reads, "reads stereo", LibsndfileSource, true},
    {F::ManyChannels, A::Reads, A::Reads, "reads the channels a type 9 block states",
     LibsndfileSource, true},
    {F::SeveralSounds, A::Refuses, A::Refuses,
     "refuses a second type 1 block (\"incompatible VOC sections\")", LibsndfileSource, true},
    {F::RateChange, A::Refuses, A::Refuses,
     "refuses a second type 1 block, of any rate (\"incompatible VOC sections\")", LibsndfileSource,
     true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds",
     LibsndfileSource, false},
    {F::UnknownBlock, A::Refuses, A::Refuses, "a block it does not know", LibsndfileSource, true},
    {F::AfterNewSound, A::AsSamples, A::AsSamples,
     "takes every byte after a type 9 block's settings but the last for its samples: the "
     "blocks after it play as noise",
     LibsndfileSource, true},
    {F::OtherVersion, A::Refuses, A::Refuses,
     "refuses versions other than 1.10 and 1.20 (\"bad version number\")", LibsndfileSource, true},
    {F::OtherHeaderSize, A::Refuses, A::Refuses,
     "reads the first block at offset 26 whatever the header size says", LibsndfileSource, true},
    {F::CheckWordWrong, A::Reads, A::Reads, "does not look at the check word", LibsndfileSource,
     true},
    {F::RepeatEnd, A::Refuses, A::Refuses,
     "refuses it, but right before the terminator (5 bytes) it plays its 4 bytes as samples",
     LibsndfileSource, false},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file (\"Format not recognised\")", LibsndfileSource,
     true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file (\"Format not recognised\")", LibsndfileSource,
     true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "knows a voice file by Creative's text (\"Format not recognised\")", LibsndfileSource, true},
    {F::Version100, A::Refuses, A::Refuses,
     "refuses versions other than 1.10 and 1.20 (\"bad version number\")", LibsndfileSource, true},
    {F::LengthZero, A::Refuses, A::Refuses,
     "refuses a sound block of length 0 (\"incompatible VOC sections\")", LibsndfileSource, true},
    {F::RepeatEndWithoutLength, A::Refuses, A::Refuses,
     "refuses the file, as it refuses repeats (\"incompatible VOC sections\")", LibsndfileSource,
     true},
    {F::UnknownPackType, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's pack type: plays its bytes as 8-bit samples",
     LibsndfileSource, true},
    {F::UnknownCodec, A::Refuses, A::Refuses, "refuses a codec it does not know (\"bad format\")",
     LibsndfileSource, true},
    {F::NoTerminator, A::Refuses, A::Refuses,
     "refuses a type 1 block that the terminator does not follow (\"incompatible VOC sections\"); "
     "after a type 9 block it leaves out the file's last byte, a sample there",
     LibsndfileSource, true},
    {F::NewSoundLengthShort, A::Reads, A::Reads,
     "takes every byte after a type 9 block's settings but the last, whatever its length says",
     LibsndfileSource, true},
}};

// Several rows depend on whether a sound came before. A type 8 block is read ahead of the first
// sound but stops the reader after it, and silence goes from refusing the file to StopsAfter,
// where judge() still counts the silence and then ends the reader. A change of rate is a stop as
// well, so the blocks before it keep their frames.
const ReaderRows SoxRows = {{
    {F::SoundData, A::Reads, A::Reads, "reads type 1 blocks", SoxSource, true},
    {F::Continuation, A::Reads, A::Reads, "reads type 2 blocks", SoxSource, true},
    {F::Silence, A::StopsAfter, A::Refuses,
     "plays a silence block one sample short, and nothing after it", SoxSource, true,
     "refuses a file that begins with silence (\"bad input format\")"},
    {F::Marker, A::LosesPlace, A::Refuses,
     "reads two bytes more than a marker block holds, and the blocks after it out of step",
     SoxSource, true, "refuses a file that begins with a marker (\"bad input format\")"},
    {F::Text, A::Ignores, A::Ignores, "passes over texts (\"VOC TEXT\")", SoxSource, true},
    {F::Repeat, A::PlaysOnce, A::PlaysOnce,
     "skips repeat blocks: a repeated part plays once (as SDL_sound does, icculus/SDL_sound#107)",
     SoxSource, true},
    {F::Extended, A::Stops, A::Reads,
     "stops at a type 8 block after the sound, whose 16-bit time constant it takes for a change of "
     "rate",
     SoxSource, true, "reads a type 8 block and the type 1 block after it"},
    {F::NewSound, A::Reads, A::Reads, "reads type 9 blocks", SoxSource, true},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", SoxSource, true},
    {F::Adpcm4, A::Reads, A::Reads, "decodes 4-bit ADPCM", SoxSource, true},
    {F::Adpcm3, A::Reads, A::Reads, "decodes 2.6-bit ADPCM", SoxSource, true},
    {F::Adpcm2, A::Reads, A::Reads, "decodes 2-bit ADPCM", SoxSource, true},
    {F::SignedSixteenBit, A::Reads, A::Reads, "reads 16-bit PCM", SoxSource, true},
    {F::ALaw, A::Reads, A::Reads, "reads A-law", SoxSource, true},
    {F::MuLaw, A::Reads, A::Reads, "reads mu-law", SoxSource, true},
    {F::Adpcm16, A::OtherCoding, A::OtherCoding,
     "decodes codec 0x0200 as the 4-bit ADPCM of 8-bit sound, its first byte a reference",
     SoxSource, true},
    {F::BitsOfOtherCoding, A::AsSamples, A::AsSamples,
     "goes by the codec: 16-bit samples of codec 0 play as twice as many 8-bit ones", SoxSource,
     true},
    {F::Stereo, A::Reads, A::Reads, "reads stereo", SoxSource, true},
    {F::ManyChannels, A::Reads, A::Reads, "reads the channels a type 9 block states", SoxSource,
     true},
    {F::SeveralSounds, A::Reads, A::Reads, "joins the sound blocks", SoxSource, true},
    {F::RateChange, A::Stops, A::Stops,
     "stops at a block of another rate (\"sample rate codes differ\")", SoxSource, true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds", SoxSource,
     false},
    {F::UnknownBlock, A::Ignores, A::Ignores, "skips block types it does not know", SoxSource,
     true},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", SoxSource,
     true},
    {F::OtherVersion, A::Reads, A::Reads, "does not look at the version", SoxSource, true},
    {F::OtherHeaderSize, A::Reads, A::Reads, "begins the blocks where the header size says",
     SoxSource, true},
    {F::CheckWordWrong, A::Reads, A::Reads, "does not look at the check word", SoxSource, true},
    {F::RepeatEnd, A::Ignores, A::Ignores, "skips it", SoxSource, true},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "looks for Creative's text at the start of the file (\"VOC file header incorrect\")",
     SoxSource, true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "looks for Creative's text at the start of the file (\"VOC file header incorrect\")",
     SoxSource, true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "refuses another text than Creative's (\"VOC file header incorrect\")", SoxSource, true},
    {F::Version100, A::Reads, A::Reads, "does not look at the version", SoxSource, true},
    {F::LengthZero, A::Reads, A::Reads,
     "reads it to the end of the file, the terminator as its last sample (\"short file\")",
     SoxSource, true},
    {F::RepeatEndWithoutLength, A::LosesPlace, A::LosesPlace,
     "takes the next block's first bytes for its length and skips that far", SoxSource, true},
    {F::UnknownPackType, A::OtherCoding, A::OtherCoding,
     "takes a type 1 block's pack type for a type 9 codec: pack type 4 decodes as 16-bit PCM",
     SoxSource, true},
    {F::UnknownCodec, A::Refuses, A::Refuses,
     "refuses a codec it does not know (\"Unknown VOC format\")", SoxSource, true},
    {F::NoTerminator, A::Reads, A::Reads, "ends at the end of the file as at a terminator",
     SoxSource, true},
    {F::NewSoundLengthShort, A::Drops, A::Drops,
     "plays the length the block states: the last 8 bytes of its data are left out", SoxSource,
     true},
}};

// The one table with FirstRate: a block of another rate keeps its own number of frames, but
// judge() takes their time at the first block's rate. Silence is dropped, so the sound after it
// comes earlier than in the file. A repeat end stops this reader, although the repeat start is
// merely passed over, so a file with a repeated part plays up to the end of that part and no
// further.
const ReaderRows FfmpegRows = {{
    {F::SoundData, A::Reads, A::Reads, "reads type 1 blocks", FfmpegSource, true},
    {F::Continuation, A::Reads, A::Reads, "reads type 2 blocks", FfmpegSource, true},
    {F::Silence, A::Drops, A::Drops, "skips silence blocks: the silence is not played",
     FfmpegSource, true},
    {F::Marker, A::Ignores, A::Ignores, "skips markers", FfmpegSource, true},
    {F::Text, A::Ignores, A::Ignores, "skips texts", FfmpegSource, true},
    {F::Repeat, A::PlaysOnce, A::PlaysOnce, "skips repeat starts: a repeated part plays once",
     FfmpegSource, true},
    {F::Extended, A::Reads, A::Reads, "reads type 8 blocks", FfmpegSource, true},
    {F::NewSound, A::Reads, A::Reads, "reads type 9 blocks", FfmpegSource, true},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", FfmpegSource, true},
    {F::Adpcm4, A::Reads, A::Reads, "decodes 4-bit ADPCM", FfmpegSource, true},
    {F::Adpcm3, A::Reads, A::Reads, "decodes 2.6-bit ADPCM", FfmpegSource, true},
    {F::Adpcm2, A::Reads, A::Reads, "decodes 2-bit ADPCM", FfmpegSource, true},
    {F::SignedSixteenBit, A::Reads, A::Reads, "reads 16-bit PCM", FfmpegSource, true},
    {F::ALaw, A::Reads, A::Reads, "reads A-law", FfmpegSource, true},
    {F::MuLaw, A::Reads, A::Reads, "reads mu-law", FfmpegSource, true},
    {F::Adpcm16, A::Reads, A::Reads, "decodes codec 0x0200", FfmpegSource, true},
    {F::BitsOfOtherCoding, A::AsSamples, A::AsSamples,
     "goes by the codec: 16-bit samples of codec 0 play as twice as many 8-bit ones", FfmpegSource,
     true},
    {F::Stereo, A::Reads, A::Reads, "reads stereo", FfmpegSource, true},
    {F::ManyChannels, A::Reads, A::Reads, "reads the channels a type 9 block states", FfmpegSource,
     true},
    {F::SeveralSounds, A::Reads, A::Reads, "joins the sound blocks", FfmpegSource, true},
    {F::RateChange, A::FirstRate, A::FirstRate,
     "plays every block at the first block's rate (\"Ignoring mid-stream change\")", FfmpegSource,
     true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds", FfmpegSource,
     false},
    {F::UnknownBlock, A::Ignores, A::Ignores, "skips block types it does not know", FfmpegSource,
     true},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", FfmpegSource,
     true},
    {F::OtherVersion, A::Reads, A::Reads, "does not look at the version", FfmpegSource, true},
    {F::OtherHeaderSize, A::Refuses, A::Refuses,
     "refuses a header size other than 26 (\"Function not implemented\")", FfmpegSource, true},
    {F::CheckWordWrong, A::Reads, A::Reads, "does not look at the check word", FfmpegSource, true},
    {F::RepeatEnd, A::Stops, A::Stops,
     "takes a block of length 0 for one that runs to the end of the file: nothing after a "
     "repeat end plays",
     FfmpegSource, true},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "its probe looks for Creative's text at the start of the file (\"Invalid data found when "
     "processing input\")",
     FfmpegDemuxerSource, true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "its probe looks for Creative's text at the start of the file (\"Invalid data found when "
     "processing input\")",
     FfmpegDemuxerSource, true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "its probe takes no other text than Creative's (\"Invalid data found when processing "
     "input\")",
     FfmpegDemuxerSource, true},
    {F::Version100, A::Reads, A::Reads, "does not look at the version", FfmpegDemuxerSource, true},
    {F::LengthZero, A::Reads, A::Reads,
     "takes a block of length 0 for one that runs to the end of the file: the terminator plays as "
     "its last sample",
     FfmpegSource, true},
    {F::RepeatEndWithoutLength, A::LosesPlace, A::LosesPlace,
     "takes the next block's first bytes for its length and skips that far", FfmpegSource, true},
    {F::UnknownPackType, A::OtherCoding, A::OtherCoding,
     "takes a type 1 block's pack type for a codec tag: pack type 4 decodes as 16-bit PCM",
     FfmpegSource, true},
    {F::UnknownCodec, A::Refuses, A::Refuses,
     "refuses a codec it does not know (\"unknown codec "
     "tag\")",
     FfmpegSource, true},
    {F::NoTerminator, A::Reads, A::Reads, "ends at the end of the file as at a terminator",
     FfmpegSource, true},
    {F::NewSoundLengthShort, A::Drops, A::Drops,
     "plays the length the block states: the last 8 bytes of its data are left out", FfmpegSource,
     true},
}};

// No row here stops midway: what the reader does not read, pass over or play in some other way
// makes it refuse the whole file. Its verdict therefore either counts the file to its end or
// counts nothing.
const ReaderRows SdlMixerRows = {{
    {F::SoundData, A::Reads, A::Reads, "reads type 1 blocks", SdlMixerSource, true},
    {F::Continuation, A::Reads, A::Reads, "reads type 2 blocks", SdlMixerSource, true},
    {F::Silence, A::Reads, A::Refuses, "plays silence blocks as silence, one sample short",
     SdlMixerSource, true, "refuses a file that begins with silence (\"invalid word size\")"},
    {F::Marker, A::Refuses, A::Refuses, "refuses a file with a marker block", SdlMixerSource, true},
    {F::Text, A::Ignores, A::Ignores,
     "passes over texts (with texts between four sound blocks of 0.4 s it loads all 1.6 s)",
     SdlMixerSource, true},
    {F::Repeat, A::PlaysOnce, A::PlaysOnce, "skips repeat blocks: a repeated part plays once",
     SdlMixerSource, true},
    {F::Extended, A::Refuses, A::Reads,
     "refuses a type 8 block after the sound, whose 16-bit time constant it takes for a change of "
     "rate (\"sample rate codes differ\")",
     "https://github.com/libsdl-org/SDL_mixer/issues/259", true,
     "reads a type 8 block and the type 1 block after it (the division by zero of "
     "libsdl-org/SDL_mixer#259 is mended in this version)"},
    {F::NewSound, A::Reads, A::Reads, "reads type 9 blocks", SdlMixerSource, true},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", SdlMixerSource, true},
    {F::Adpcm4, A::Refuses, A::Refuses, "refuses packed sound (\"only interprets 8-bit data\")",
     SdlMixerSource, true},
    {F::Adpcm3, A::Refuses, A::Refuses, "refuses packed sound (\"only interprets 8-bit data\")",
     SdlMixerSource, true},
    {F::Adpcm2, A::Refuses, A::Refuses, "refuses packed sound (\"only interprets 8-bit data\")",
     SdlMixerSource, true},
    {F::SignedSixteenBit, A::Reads, A::Reads, "reads 16-bit PCM", SdlMixerSource, true},
    {F::ALaw, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays A-law bytes as 8-bit PCM", SdlMixerSource, true},
    {F::MuLaw, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays mu-law bytes as 8-bit PCM", SdlMixerSource, true},
    {F::Adpcm16, A::Refuses, A::Refuses, "refuses 4 bits a sample (\"unknown data size\")",
     SdlMixerSource, true},
    {F::BitsOfOtherCoding, A::Reads, A::Reads, "goes by the bits: reads 16-bit PCM", SdlMixerSource,
     true},
    {F::Stereo, A::Reads, A::Reads, "reads stereo", SdlMixerSource, true},
    {F::ManyChannels, A::Reads, A::Reads, "reads the channels a type 9 block states",
     SdlMixerSource, true},
    {F::SeveralSounds, A::Reads, A::Reads, "joins the sound blocks", SdlMixerSource, true},
    {F::RateChange, A::Refuses, A::Refuses, "refuses the file (\"sample rate codes differ\")",
     SdlMixerSource, true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds",
     SdlMixerSource, false},
    {F::UnknownBlock, A::Ignores, A::Ignores, "skips block types it does not know", SdlMixerSource,
     true},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", SdlMixerSource,
     true},
    {F::OtherVersion, A::Reads, A::Reads, "does not look at the version", SdlMixerSource, true},
    {F::OtherHeaderSize, A::Reads, A::Reads, "begins the blocks where the header size says",
     SdlMixerSource, true},
    {F::CheckWordWrong, A::Reads, A::Reads, "does not look at the check word", SdlMixerSource,
     true},
    {F::RepeatEnd, A::Ignores, A::Ignores, "skips it", SdlMixerSource, true},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "knows a voice file by the text at its start (\"Unrecognized audio format\")", SdlMixerSource,
     true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "knows a voice file by the text at its start (\"Unrecognized audio format\")", SdlMixerSource,
     true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "knows a voice file by Creative's text (\"Unrecognized audio format\")", SdlMixerSource, true},
    {F::Version100, A::Reads, A::Reads, "does not look at the version", SdlMixerSource, true},
    {F::LengthZero, A::Refuses, A::Refuses,
     "counts its bytes from the length less its settings, which wraps below 0, and asks for "
     "nearly 2^64 bytes (\"Out of memory\")",
     SdlMixerSource, true},
    {F::RepeatEndWithoutLength, A::Refuses, A::Refuses,
     "takes the next block's first bytes for its length, and gives no sound at all", SdlMixerSource,
     true},
    {F::UnknownPackType, A::Refuses, A::Refuses,
     "refuses a pack type it does not know (\"VOC decoder only interprets 8-bit data\")",
     SdlMixerSource, true},
    {F::UnknownCodec, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays the bytes as 8-bit PCM", SdlMixerSource, true},
    {F::NoTerminator, A::Reads, A::Reads, "ends at the end of the file as at a terminator",
     SdlMixerSource, true},
    {F::NewSoundLengthShort, A::Refuses, A::Refuses,
     "reads the 8 bytes after the stated length as a block, whose length runs past the end of "
     "the file: gives no chunk",
     SdlMixerSource, true},
}};

// Holds the one Crashes of the tables, for a type 8 block ahead of the first sound; judge()
// settles it as a refusal whose event keeps the action. Packed sound shows the two columns at
// work: in the first block it refuses the file, in a later one it stops the reader and the sound
// before it still counts.
const ReaderRows SdlSoundRows = {{
    {F::SoundData, A::Reads, A::Reads, "reads type 1 blocks", SdlSoundSource, true},
    {F::Continuation, A::Reads, A::Reads, "reads type 2 blocks", SdlSoundSource, true},
    {F::Silence, A::Drops, A::Drops,
     "writes the silence over the start of its buffer, not after the sound: it is lost",
     SdlSoundSource, true},
    {F::Marker, A::Stops, A::Refuses,
     "reads two bytes more than a marker block holds and stops there", SdlSoundSource, true,
     "refuses a file that begins with a marker"},
    {F::Text, A::Ignores, A::Ignores, "passes over texts", SdlSoundSource, true},
    {F::Repeat, A::PlaysOnce, A::PlaysOnce, "skips repeat blocks: a repeated part plays once",
     "https://github.com/icculus/SDL_sound/issues/107", true},
    {F::Extended, A::Stops, A::Crashes,
     "stops at a type 8 block after the sound, whose 16-bit time constant it takes for a change of "
     "rate",
     "https://github.com/libsdl-org/SDL_mixer/issues/259", true,
     "divides by zero on a type 8 block of mono sound (SIGFPE, as libsdl-org/SDL_mixer#259 tells "
     "of this code); one of stereo leaves the sample without channels"},
    {F::NewSound, A::Reads, A::Reads, "reads type 9 blocks", SdlSoundSource, true},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", SdlSoundSource, true},
    {F::Adpcm4, A::Stops, A::Refuses,
     "stops at packed sound after the first block (\"only interprets 8-bit data\")", SdlSoundSource,
     true, "refuses packed sound in the first block (\"Sound format unsupported\")"},
    {F::Adpcm3, A::Stops, A::Refuses,
     "stops at packed sound after the first block (\"only interprets 8-bit data\")", SdlSoundSource,
     true, "refuses packed sound in the first block (\"Sound format unsupported\")"},
    {F::Adpcm2, A::Stops, A::Refuses,
     "stops at packed sound after the first block (\"only interprets 8-bit data\")", SdlSoundSource,
     true, "refuses packed sound in the first block (\"Sound format unsupported\")"},
    {F::SignedSixteenBit, A::Reads, A::Reads, "reads 16-bit PCM", SdlSoundSource, true},
    {F::ALaw, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays A-law bytes as 8-bit PCM", SdlSoundSource, true},
    {F::MuLaw, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays mu-law bytes as 8-bit PCM", SdlSoundSource, true},
    {F::Adpcm16, A::Stops, A::Refuses,
     "stops at 4 bits a sample after the first block (\"unknown data size\")", SdlSoundSource, true,
     "refuses 4 bits a sample in the first block (\"Sound format unsupported\")"},
    {F::BitsOfOtherCoding, A::Reads, A::Reads, "goes by the bits: reads 16-bit PCM", SdlSoundSource,
     true},
    {F::Stereo, A::Reads, A::Reads, "reads stereo", SdlSoundSource, true},
    {F::ManyChannels, A::Reads, A::Reads, "reads the channels a type 9 block states",
     SdlSoundSource, true},
    {F::SeveralSounds, A::Reads, A::Reads, "joins the sound blocks", SdlSoundSource, true},
    {F::RateChange, A::Stops, A::Stops,
     "stops at a block of another rate (\"sample rate codes differ\")", SdlSoundSource, true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds",
     SdlSoundSource, false},
    {F::UnknownBlock, A::Ignores, A::Ignores, "skips block types it does not know", SdlSoundSource,
     true},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", SdlSoundSource,
     true},
    {F::OtherVersion, A::Reads, A::Reads, "does not look at the version", SdlSoundSource, true},
    {F::OtherHeaderSize, A::Reads, A::Reads, "begins the blocks where the header size says",
     SdlSoundSource, true},
    {F::CheckWordWrong, A::Reads, A::Reads, "does not look at the check word", SdlSoundSource,
     true},
    {F::RepeatEnd, A::Ignores, A::Ignores, "skips it", SdlSoundSource, true},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file (\"Sound format unsupported\")", SdlSoundSource,
     true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file (\"Sound format unsupported\")", SdlSoundSource,
     true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "refuses another text than Creative's (\"Sound format unsupported\")", SdlSoundSource, true},
    {F::Version100, A::Reads, A::Reads, "does not look at the version", SdlSoundSource, true},
    {F::LengthZero, A::Reads, A::Reads,
     "reads it to the end of the file, the terminator as its last sample", SdlSoundSource, true},
    {F::RepeatEndWithoutLength, A::LosesPlace, A::LosesPlace,
     "takes the next block's first bytes for its length and skips that far", SdlSoundSource, true},
    {F::UnknownPackType, A::Refuses, A::Refuses,
     "refuses a pack type it does not know (\"Sound format unsupported\")", SdlSoundSource, true},
    {F::UnknownCodec, A::AsSamples, A::AsSamples,
     "goes by the bits, not the codec: plays the bytes as 8-bit PCM", SdlSoundSource, true},
    {F::NoTerminator, A::Reads, A::Reads, "ends at the end of the file as at a terminator",
     SdlSoundSource, true},
    {F::NewSoundLengthShort, A::Drops, A::Drops,
     "plays the length the block states: the last 8 bytes of its data are left out", SdlSoundSource,
     true},
}};

// Every return of VocStream::preProcess before its end leaves the stream at its end, and
// makeVOCStream then gives no stream: whatever it stops at refuses the file.
const ReaderRows ScummvmRows = {{
    {F::SoundData, A::Reads, A::Reads,
     "reads type 1 blocks; plays time constants 0xA5 and 0xA6 at 11025 Hz, 0xD2 and 0xD3 at "
     "22050 Hz",
     ScummvmSource, false},
    {F::Continuation, A::Refuses, A::Refuses,
     "gives no stream for a type 2 block (\"Unhandled code\")", ScummvmSource, false},
    {F::Silence, A::Drops, A::Drops, "keeps silence blocks but plays only sound blocks",
     ScummvmSource, false},
    {F::Marker, A::Refuses, A::Refuses, "gives no stream for a marker (\"Unhandled code\")",
     ScummvmSource, false},
    {F::Text, A::Refuses, A::Refuses, "gives no stream for a text (\"Unhandled code\")",
     ScummvmSource, false},
    {F::Repeat, A::PlaysOnce, A::PlaysOnce,
     "keeps repeat blocks but plays only sound blocks: a repeated part plays once", ScummvmSource,
     false},
    {F::Extended, A::Reads, A::Reads, "takes a type 8 block's rate for the type 1 block after it",
     ScummvmSource, false},
    {F::NewSound, A::Reads, A::Reads, "reads type 9 blocks of 8-bit mono PCM", ScummvmSource,
     false},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", ScummvmSource, false},
    {F::Adpcm4, A::Refuses, A::Refuses, "gives no stream for packed sound", ScummvmSource, false},
    {F::Adpcm3, A::Refuses, A::Refuses, "gives no stream for packed sound", ScummvmSource, false},
    {F::Adpcm2, A::Refuses, A::Refuses, "gives no stream for packed sound", ScummvmSource, false},
    {F::SignedSixteenBit, A::Refuses, A::Refuses, "gives no stream for other than 8 bits",
     ScummvmSource, false},
    {F::ALaw, A::Refuses, A::Refuses,
     "gives no stream for a codec other than 0 (\"Unhandled codec\")", ScummvmSource, false},
    {F::MuLaw, A::Refuses, A::Refuses,
     "gives no stream for a codec other than 0 (\"Unhandled codec\")", ScummvmSource, false},
    {F::Adpcm16, A::Refuses, A::Refuses, "gives no stream for other than 8 bits", ScummvmSource,
     false},
    {F::BitsOfOtherCoding, A::Refuses, A::Refuses, "gives no stream for other than 8 bits",
     ScummvmSource, false},
    {F::Stereo, A::Refuses, A::Refuses, "gives no stream for stereo (\"Unhandled channel count\")",
     ScummvmSource, false},
    {F::ManyChannels, A::Refuses, A::Refuses, "gives no stream for other than mono", ScummvmSource,
     false},
    {F::SeveralSounds, A::Reads, A::Reads, "joins sound blocks of one rate", ScummvmSource, false},
    {F::RateChange, A::Refuses, A::Refuses,
     "gives no stream for blocks of different rates (\"chunks with different sample rates\")",
     ScummvmSource, false},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds",
     ScummvmSource, false},
    {F::UnknownBlock, A::Refuses, A::Refuses, "gives no stream (\"Unhandled code\")", ScummvmSource,
     false},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", ScummvmSource,
     false},
    {F::OtherVersion, A::Refuses, A::Refuses,
     "refuses versions other than 1.10, 1.20 and 1.00 (the last of some German and French "
     "game releases)",
     ScummvmSource, false},
    {F::OtherHeaderSize, A::Refuses, A::Refuses, "refuses a header size other than 26",
     ScummvmSource, false},
    {F::CheckWordWrong, A::Refuses, A::Refuses, "refuses a check word that does not match",
     ScummvmSource, false},
    {F::RepeatEnd, A::Ignores, A::Ignores, "keeps it but plays only sound blocks", ScummvmSource,
     false},
    {F::ContainerPrefix, A::Reads, A::Reads,
     "reads the header after a VTLK container's 8 bytes (checkVOCHeader)", ScummvmSource, false},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "takes only \"VTLK\" or \"Creative\" in the first 8 bytes: a VCTL block is the game "
     "engine's to skip",
     ScummvmSource, false},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "refuses another text than \"Creative Voice File\" (checkVOCHeader)", ScummvmSource, false},
    {F::Version100, A::Reads, A::Reads,
     "takes 1.00, \"an invalid VOC version used by German version of DOTT (Disk) and French "
     "version of Simon the Sorcerer 2 (CD)\"",
     ScummvmSource, false},
    {F::LengthZero, A::StopsAfter, A::StopsAfter,
     "counts its samples as the length less 2, which wraps at 0: it reads on to the end of the "
     "file, and its length comes out below 0",
     ScummvmSource, false},
    {F::RepeatEndWithoutLength, A::LosesPlace, A::LosesPlace,
     "reads the next block's first bytes as its length and the byte after them as a block type",
     ScummvmSource, false},
    {F::UnknownPackType, A::Refuses, A::Refuses,
     "gives no stream for a pack type other than 0 (\"We only support 8bit PCM\")", ScummvmSource,
     false},
    {F::UnknownCodec, A::Refuses, A::Refuses,
     "gives no stream for a codec other than 0 (\"Unhandled codec\")", ScummvmSource, false},
    {F::NoTerminator, A::Reads, A::Reads,
     "ends its walk at the end of the stream as at a terminator", ScummvmSource, false},
    {F::NewSoundLengthShort, A::Refuses, A::Refuses,
     "reads the 8 bytes after the stated length as a block of a type it does not know "
     "(\"Unhandled code\")",
     ScummvmSource, false},
}};

// This reader wants a type 1 block first, so many rows pass over a block after the sound and
// refuse the file before it. A type 9 block stops it in both columns: in a file that begins with
// one the verdict is stopped with 0 frames, unless another feature of the block, such as A-law,
// refuses the file. The rows for what type 9 blocks alone can hold say Reads, which leaves the
// stop to decide.
const ReaderRows AllegroRows = {{
    {F::SoundData, A::Reads, A::Reads, "reads the first type 1 block", AllegroSource, true},
    {F::Continuation, A::Reads, A::Refuses, "reads type 2 blocks after the first sound block",
     AllegroSource, true, "refuses a file that begins with one"},
    {F::Silence, A::Drops, A::Refuses, "skips silence blocks", AllegroSource, true,
     "refuses a file that begins with silence"},
    {F::Marker, A::Ignores, A::Refuses, "skips markers", AllegroSource, true,
     "refuses a file that begins with a marker"},
    {F::Text, A::Ignores, A::Refuses, "skips texts", AllegroSource, true,
     "refuses a file that begins with a text"},
    {F::Repeat, A::PlaysOnce, A::Refuses, "skips repeat blocks: a repeated part plays once",
     AllegroSource, true, "refuses a file that begins with a repeat start"},
    {F::Extended, A::Stops, A::OtherRate, "stops at a type 8 block after the first sound block",
     AllegroSource, true,
     "takes a type 8 block's 16-bit time constant for an 8-bit one: the sound plays at a rate of "
     "no meaning"},
    {F::NewSound, A::Stops, A::Stops, "stops at a type 9 block after the first sound block",
     AllegroSource, true,
     "loads a file that begins with a type 9 block as a sample of no frames, whatever follows it"},
    {F::UnsignedEightBit, A::Reads, A::Reads, "reads 8-bit unsigned PCM", AllegroSource, true},
    {F::Adpcm4, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples", AllegroSource,
     true},
    {F::Adpcm3, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples", AllegroSource,
     true},
    {F::Adpcm2, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays ADPCM bytes as 8-bit samples", AllegroSource,
     true},
    {F::SignedSixteenBit, A::Reads, A::Reads,
     "takes 16-bit PCM, but only in type 9 blocks, which give no frames", AllegroSource, false},
    {F::ALaw, A::Refuses, A::Refuses, "refuses A-law (\"unsupported CODEC\")", AllegroSource, true},
    {F::MuLaw, A::Refuses, A::Refuses, "refuses mu-law (\"unsupported CODEC\")", AllegroSource,
     true},
    {F::Adpcm16, A::Refuses, A::Refuses, "refuses codec 0x0200 (\"unsupported CODEC\")",
     AllegroSource, true},
    {F::BitsOfOtherCoding, A::Reads, A::Reads,
     "goes by the bits, but only in type 9 blocks, which give no frames", AllegroSource, false},
    {F::Stereo, A::AsSamples, A::AsSamples,
     "counts the bytes of stereo 8-bit sound as its frames: twice the frames, the second half "
     "past the data",
     AllegroSource, true},
    {F::ManyChannels, A::Reads, A::Reads,
     "takes more channels only in type 9 blocks, which give no frames", AllegroSource, false},
    {F::SeveralSounds, A::Stops, A::Stops,
     "stops at the second sound block: only the first one plays (liballeg/allegro5#1341)",
     "https://github.com/liballeg/allegro5/issues/1341", true},
    {F::RateChange, A::Stops, A::Stops, "stops at the second sound block", AllegroSource, true},
    {F::LongBlock, A::Reads, A::Reads, "reads a block of any length the format holds",
     AllegroSource, false},
    {F::UnknownBlock, A::Refuses, A::Refuses, "refuses a block type it does not know",
     AllegroSource, true},
    {F::AfterNewSound, A::Reads, A::Reads, "reads the blocks after a type 9 block", AllegroSource,
     true},
    {F::OtherVersion, A::Refuses, A::Refuses, "refuses versions other than 1.10 and 1.20",
     AllegroSource, true},
    {F::OtherHeaderSize, A::Refuses, A::Refuses, "refuses a header size other than 26",
     AllegroSource, true},
    {F::CheckWordWrong, A::Refuses, A::Refuses, "refuses a check word that does not match",
     AllegroSource, true},
    {F::RepeatEnd, A::Ignores, A::Refuses, "skips it", AllegroSource, true,
     "refuses a file that begins with one"},
    {F::ContainerPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file: gives no sample", AllegroSource, true},
    {F::SyncPrefix, A::Refuses, A::Refuses,
     "looks for the header at the start of the file: gives no sample", AllegroSource, true},
    {F::OtherSignature, A::Refuses, A::Refuses,
     "refuses another text than \"Creative Voice File\": gives no sample", AllegroSource, true},
    {F::Version100, A::Refuses, A::Refuses, "refuses versions other than 1.10 and 1.20",
     AllegroSource, true},
    {F::LengthZero, A::Refuses, A::Refuses,
     "asks for its length less 2, which wraps below 0, as the bytes of the sound: gives no sample",
     AllegroSource, true},
    {F::RepeatEndWithoutLength, A::LosesPlace, A::LosesPlace,
     "takes the next block's first bytes for its length and skips that far", AllegroSource, true},
    {F::UnknownPackType, A::AsSamples, A::AsSamples,
     "does not look at a type 1 block's packing: plays its bytes as 8-bit samples", AllegroSource,
     true},
    {F::UnknownCodec, A::Refuses, A::Refuses,
     "refuses a codec it does not know (\"unsupported "
     "CODEC\")",
     AllegroSource, true},
    {F::NoTerminator, A::Refuses, A::Refuses,
     "looks for the terminator after the sound: gives no sample without it", AllegroSource, true},
    {F::NewSoundLengthShort, A::Reads, A::Reads,
     "does not look at a type 9 block's length: such a block gives no frames", AllegroSource, true},
}};

// Picks a reader's table by name and not by position, so the order in which the tables stand above
// does not matter. A new reader needs a case here, an entry in allKnownReaders(), and one in each
// of the two arrays below.
const ReaderRows& rowsOf(R reader) {
    switch (reader) {
        case R::Libsndfile:
            return LibsndfileRows;
        case R::Sox:
            return SoxRows;
        case R::Ffmpeg:
            return FfmpegRows;
        case R::SdlMixer:
            return SdlMixerRows;
        case R::SdlSound:
            return SdlSoundRows;
        case R::Scummvm:
            return ScummvmRows;
        case R::Allegro:
            return AllegroRows;
    }
    // Reached for a value that is no enumerator; it keeps the function from running off its end
    // without a reference to return.
    return LibsndfileRows;
}

// Indexed by the reader's enum value in knownReaderInfo(), so the entries must stand in the order
// of KnownReader. The last text names the version that was tried with test files; it is empty for
// Scummvm, none of whose rows is checked.
const KnownReaderInfo ReaderInfos[KnownReaderCount] = {
    {R::Libsndfile, "libsndfile", "libsndfile 1.2.0 (Debian 12)"},
    {R::Sox, "SoX", "SoX 14.4.2 (Debian 12)"},
    {R::Ffmpeg, "FFmpeg", "FFmpeg 5.1 (Debian 12)"},
    {R::SdlMixer, "SDL2_mixer 2", "SDL2_mixer 2.6.2 (Debian 12)"},
    {R::SdlSound, "SDL_sound 1.x", "SDL_sound 1.0.3 (Debian 12)"},
    {R::Scummvm, "ScummVM", ""},
    {R::Allegro, "Allegro 5 acodec", "Allegro 5.2.8 (Debian 12)"},
};

// The short names that findKnownReader() compares with and knownReaderList() lists, in the order
// of KnownReader. They must differ from one another, since the search ends at the first match, and
// they are spelled apart from the titles in ReaderInfos: "sox" here, "SoX" there.
const char* const ReaderNames[KnownReaderCount] = {
    "libsndfile", "sox", "ffmpeg", "sdl-mixer", "sdl-sound", "scummvm", "allegro",
};

// How much an action takes from what the file holds: the worst of a block's features
// decides what the reader does with the block.
int severity(A action) {
    // Just the order of the numbers counts, not their distance. Reads is 0, the level judge()
    // starts from, so a feature that is read cannot displace it. A later type 1 block of another
    // rate gives FfmpegRows the actions Reads, Reads, Reads and FirstRate, or 0, 0, 0 and 3, and
    // FirstRate decides.
    switch (action) {
        case A::Reads:
            return 0;
        case A::Ignores:
            return 1;
        case A::PlaysOnce:
            return 2;
        case A::FirstRate:
            return 3;
        case A::OtherRate:
            return 4;
        case A::AsSamples:
            return 5;
        case A::OtherCoding:
            return 6;
        case A::Drops:
            return 7;
        // Ranks below LosesPlace and Stops because the block itself still plays; with either of
        // those two it adds nothing to the reader's time.
        case A::StopsAfter:
            return 8;
        case A::LosesPlace:
            return 9;
        case A::Stops:
            return 10;
        // Ranks above every kind of stop, since a refusal takes away what the blocks before it
        // gave as well: finish() sets the reader's frames back to 0.
        case A::Refuses:
            return 11;
        case A::Crashes:
            return 12;
    }
    // A value that is no enumerator weighs as little as Reads and so decides nothing.
    return 0;
}

// The coding of a sound block's `format`; `newSound`: of a type 9 block, whose codec and
// bits are two fields (a type 1 or 8 block's pack type is of 8-bit sound).
F codingFeature(const VocSoundFormat& format, bool newSound, bool& known) {
    // Set first so that the returns below need not touch it; the one path that finds no feature
    // clears it at the end.
    known = true;
    switch (format.encoding) {
        case VocEncoding::UnsignedEightBit:
            return F::UnsignedEightBit;
        case VocEncoding::SignedSixteenBit:
            return F::SignedSixteenBit;
        case VocEncoding::CreativeAdpcm4:
            return F::Adpcm4;
        case VocEncoding::CreativeAdpcm3:
            return F::Adpcm3;
        case VocEncoding::CreativeAdpcm2:
            return F::Adpcm2;
        case VocEncoding::CreativeAdpcm16:
            return F::Adpcm16;
        case VocEncoding::ALaw:
            return F::ALaw;
        case VocEncoding::MuLaw:
            return F::MuLaw;
        // Leaves the switch instead of returning, because a type 9 block with a PCM codec and the
        // other PCM's bits may still be recognised by the test that follows.
        case VocEncoding::Unknown:
            break;
    }
    // The PCM codecs with the other PCM's bits, as some writers state them.
    if (newSound && ((format.code == UnsignedEightBitCodec && format.bits == 16) ||
                     (format.code == SignedSixteenBitCodec && format.bits == 8))) {
        // Examples are codec UnsignedEightBitCodec with 16 bits, or SignedSixteenBitCodec with 8.
        // Such a block gets a feature of its own because readers part over it: some go by the
        // codec, others by the bits. In a type 1 or 8 block the same numbers do not lead here.
        return F::BitsOfOtherCoding;
    }
    // The feature returned next has no meaning once this is false. The caller must look at `known`
    // first; add() then puts UnknownCodec or UnknownPackType in its place.
    known = false;
    return F::UnsignedEightBit;
}

// Frames of `samples` samples at `rate`, counted at `frameRate`.
std::uint64_t framesAt(std::uint64_t samples, double rate, double frameRate) {
    // Without a rate above 0 on both sides there is nothing to convert by, and the count stays as
    // it is, which also keeps the division below away from 0. Equal rates skip the rounding.
    if (rate <= 0.0 || frameRate <= 0.0 || rate == frameRate) {
        return samples;
    }
    // The time stays and the count changes: 8000 samples at 8000 Hz last one second, which is
    // 11025 frames at 11025 Hz. Halves round away from 0. The product is taken in double, so it
    // does not wrap as a product of 64-bit integers could.
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(samples) * frameRate / rate));
}

}  // namespace

// The enum value is the index, with no check of its range. The result points to a string literal,
// so it stays valid for the whole run and is not the caller's to free.
const char* knownReaderName(KnownReader reader) {
    return ReaderNames[static_cast<std::size_t>(reader)];
}

// Compares exactly, with upper and lower case distinct: "sox" is found, "SoX" is not. On failure
// `reader` keeps the value it had, so a caller must go by the result and not by the variable.
bool findKnownReader(const std::string& name, KnownReader& reader) {
    for (KnownReader each : allKnownReaders()) {
        if (name == knownReaderName(each)) {
            reader = each;
            return true;
        }
    }
    return false;
}

// The order here must be that of the enum: readerTable() lays out its rows by walking this list,
// while readerRow() finds them again by the enum value. A reader left out or out of place would
// shift the rows of those after it.
const std::vector<KnownReader>& allKnownReaders() {
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // good. The language makes sure that threads calling at the same time see it built once.
    static const std::vector<KnownReader> all = {R::Libsndfile, R::Sox,     R::Ffmpeg, R::SdlMixer,
                                                 R::SdlSound,   R::Scummvm, R::Allegro};
    return all;
}

// Gives the names in table order with a comma and a space between them: "libsndfile, sox, ffmpeg,
// sdl-mixer, sdl-sound, scummvm, allegro".
std::string knownReaderList() {
    std::string list;
    for (KnownReader reader : allKnownReaders()) {
        // The separator is left out while the list is still empty, so none stands before the first
        // name. The conversion to std::string is needed for the + to join texts, as two plain
        // character pointers cannot be added.
        list += (list.empty() ? "" : ", ") + std::string(knownReaderName(reader));
    }
    return list;
}

// Like knownReaderName(), takes the enum value as the index without checking it; the reference is
// to a constant that lives as long as the program.
const KnownReaderInfo& knownReaderInfo(KnownReader reader) {
    return ReaderInfos[static_cast<std::size_t>(reader)];
}

// Gives a string literal for a feature, free of any reader's name, and an empty string for a value
// that is no enumerator. There is no default case, so a compiler that warns of enumerators left
// out of a switch can point to a new feature that has no words yet.
const char* vocFeatureWords(VocFeature feature) {
    switch (feature) {
        case F::SoundData:
            return "block type 1";
        case F::Continuation:
            return "block type 2";
        case F::Silence:
            return "block type 3";
        case F::Marker:
            return "block type 4";
        case F::Text:
            return "block type 5";
        case F::Repeat:
            return "block type 6";
        case F::Extended:
            return "block type 8";
        case F::NewSound:
            return "block type 9";
        case F::UnsignedEightBit:
            return "8-bit unsigned PCM";
        case F::Adpcm4:
            return "4-bit ADPCM";
        case F::Adpcm3:
            return "2.6-bit ADPCM";
        case F::Adpcm2:
            return "2-bit ADPCM";
        case F::SignedSixteenBit:
            return "16-bit signed PCM";
        case F::ALaw:
            return "A-law";
        case F::MuLaw:
            return "mu-law";
        case F::Adpcm16:
            return "16-bit sound as 4-bit ADPCM";
        case F::BitsOfOtherCoding:
            return "bits that are not the codec's";
        case F::Stereo:
            return "stereo";
        case F::ManyChannels:
            return "more than two channels";
        case F::SeveralSounds:
            return "more than one sound block";
        case F::RateChange:
            return "a change of rate";
        case F::LongBlock:
            return "a block longer than the reader reads";
        case F::UnknownBlock:
            return "a block type the format does not define";
        case F::AfterNewSound:
            return "a block after a type 9 block";
        case F::OtherVersion:
            return "a version other than 1.00, 1.10 and 1.20";
        case F::OtherHeaderSize:
            return "a header size other than 26";
        case F::CheckWordWrong:
            return "a check word that does not match the version";
        case F::RepeatEnd:
            return "block type 7";
        case F::ContainerPrefix:
            return "a VTLK container before the header";
        case F::SyncPrefix:
            return "a VCTL block before the header";
        case F::OtherSignature:
            return "a header text other than Creative's";
        case F::Version100:
            return "version 1.00";
        case F::LengthZero:
            return "a sound block of length 0";
        case F::RepeatEndWithoutLength:
            return "block type 7 without its length";
        case F::UnknownPackType:
            return "a pack type the format does not define";
        case F::UnknownCodec:
            return "a codec the format does not define";
        case F::NoTerminator:
            return "no terminator";
        case F::NewSoundLengthShort:
            return "a type 9 length 8 bytes short";
    }
    return "";
}

// Tells the features that belong to the header, or to what stands before it, from those of a
// block. The seven named here are the same that finish() gathers from the survey; add() meets none
// of them. A new header feature has to be entered in both places.
bool isHeaderFeature(VocFeature feature) {
    switch (feature) {
        case F::OtherVersion:
        case F::OtherHeaderSize:
        case F::CheckWordWrong:
        case F::ContainerPrefix:
        case F::SyncPrefix:
        case F::OtherSignature:
        case F::Version100:
            return true;
        default:
            return false;
    }
}

// A verb phrase for an action, as a string literal, or an empty string for a value that is no
// enumerator.
const char* readerActionWords(ReaderAction action) {
    switch (action) {
        case A::Reads:
            return "reads";
        case A::Ignores:
            return "ignores";
        case A::Drops:
            return "drops";
        case A::Stops:
            return "stops at";
        case A::Refuses:
            return "refuses";
        case A::PlaysOnce:
            return "plays once";
        case A::FirstRate:
            return "plays at the first rate";
        case A::AsSamples:
            return "plays as samples";
        case A::StopsAfter:
            return "stops after";
        case A::LosesPlace:
            return "loses its place at";
        case A::OtherCoding:
            return "decodes as another coding";
        case A::OtherRate:
            return "plays at another rate";
        case A::Crashes:
            return "crashes at";
    }
    return "";
}

// Joins the readers' rows into one list, reader after reader and feature after feature.
// readerRow() and the pointers that ReaderCheck keeps both rely on this layout. The list is filled
// once, inside the lambda, and handed out as const, so its rows stay where they are and pointers
// into it remain good.
const std::vector<ReaderRow>& readerTable() {
    static const std::vector<ReaderRow> table = [] {
        std::vector<ReaderRow> rows;
        for (KnownReader reader : allKnownReaders()) {
            // Rows are taken by position. A table with more rows than VocFeatureCount does not
            // compile, but one with fewer does: its last rows are then zeroed, with null for their
            // words and source. A new feature therefore needs a row in every table, at the
            // feature's place in the enum.
            for (const RowText& text : rowsOf(reader)) {
                // Every row gets the same limit, the largest length the 24-bit field can state. A
                // reader with a lower limit would need one of its own here for the LongBlock test
                // in judge() to tell it apart.
                rows.push_back({reader, text.feature, text.action, text.beforeSound, AnyLength,
                                text.words, text.source, text.checked,
                                text.beforeWords != nullptr ? text.beforeWords : text.words});
            }
        }
        return rows;
    }();
    return table;
}

// A flat index: the reader's number times the rows of one reader, plus the feature's number.
// Marker stands fourth in the tables, so the second reader's row for it is at VocFeatureCount + 3.
// Nothing checks the range, so both arguments must be real enumerators.
const ReaderRow& readerRow(KnownReader reader, VocFeature feature) {
    return readerTable()[static_cast<std::size_t>(reader) * VocFeatureCount +
                         static_cast<std::size_t>(feature)];
}

// Adds to the innermost repeated part that is still open, or straight to the verdict if none is. A
// part's sound has to wait because it is multiplied as a whole when the part closes.
void ReaderCheck::State::add(ReaderVerdict& verdict, std::uint64_t frames, double seconds) {
    if (open.empty()) {
        verdict.frames += frames;
        verdict.seconds += seconds;
    } else {
        open.back().frames += frames;
        open.back().seconds += seconds;
    }
}

// Ends the innermost part and adds its sound as often as it plays. There must be an open part:
// judge() tests for one before the call, and finish() calls this until none is left.
void ReaderCheck::State::close(ReaderVerdict& verdict) {
    // A copy and not a reference, because the entry is destroyed by the pop on the next line while
    // its sums are still needed. The pop must come before add(), or the sum would go back into the
    // part being closed.
    const Part part = open.back();
    open.pop_back();
    // The count states how many times the part plays again, so it plays once more than that: 100
    // frames with a count of 2 give 300. If that part lies inside another with a count of 1, the
    // 300 go to the outer part and come out as 600. An endless repeat is counted as one pass,
    // since its true length has no end.
    const std::uint64_t plays = part.count == EndlessRepeat ? 1 : part.count + 1u;
    add(verdict, part.frames * plays, part.seconds * static_cast<double>(plays));
}

// Sets up a verdict and a state for each reader asked for, at the same index in both lists and in
// the order given. The methods rely on that shared index.
ReaderCheck::ReaderCheck(const std::vector<KnownReader>& readers) {
    verdicts_.reserve(readers.size());
    for (KnownReader reader : readers) {
        ReaderVerdict verdict;
        verdict.reader = reader;
        verdicts_.push_back(verdict);
    }
    states_.resize(readers.size());
    // Counts the readers that have not ended. judge() lowers it together with setting `ended`, and
    // at 0 add() stops judging altogether.
    playing_ = readers.size();
    for (std::size_t at = 0; at < readers.size(); ++at) {
        // A pointer to the reader's first row, from which judge() reaches the others by adding the
        // feature's number. This holds as long as SoundData is the first feature of the enum. The
        // rows belong to the table that readerTable() keeps, so the pointer outlasts the check.
        states_[at].rows = &readerRow(readers[at], F::SoundData);
    }
}

// Takes the next piece of the file, in file order. It first lists the features the piece shows and
// works out its frames and time, then has judge() apply them for the readers still playing, then
// adds the piece to the file's own totals. What the check remembers of earlier sound is brought up
// to date at the very end, so that the piece is compared with what came before it and not with
// itself.
void ReaderCheck::add(const VocPiece& piece) {
    // The features the piece shows, in the order a reader meets them.
    F features[8];
    // The array just suffices: a sound piece can show AfterNewSound, its block type, LengthZero,
    // NewSoundLengthShort, its coding, its channels, SeveralSounds and RateChange, which makes
    // eight. A further feature of sound needs a larger array.
    std::size_t featureCount = 0;
    std::uint64_t frames = 0;  // of sound, or samples of silence
    double rate = 0.0;         // of those
    const bool isSound = piece.kind == VocPiece::Kind::Sound;
    // Must stand first, since judge() may let it override whatever else the piece shows. A type 9
    // block gets it only when another came before it, because the flag is set at the end of this
    // method.
    if (newSoundSeen_) {
        features[featureCount++] = F::AfterNewSound;
    }
    switch (piece.kind) {
        case VocPiece::Kind::Sound: {
            const bool newSound = piece.block.type == NewSoundDataBlockType;
            // The block type is asked first, so a type 9 block counts as NewSound even if the
            // piece is marked as a continuation.
            features[featureCount++] = newSound             ? F::NewSound
                                       : piece.continuation ? F::Continuation
                                                            : F::SoundData;
            if (piece.block.lengthZero) {
                features[featureCount++] = F::LengthZero;
            }
            // The block holds more bytes than its length field states. The test is confined to
            // type 9 blocks, and by how many bytes the two differ is not looked at here.
            if (newSound && piece.block.present > piece.block.length) {
                features[featureCount++] = F::NewSoundLengthShort;
            }
            bool known = false;
            const F coding = codingFeature(piece.format, newSound, known);
            if (known) {
                features[featureCount++] = coding;
            } else {
                // An unknown coding is named after the field that holds it: type 9 blocks state a
                // codec, the others a pack type. The tables treat the two apart, as a reader may
                // ignore one and refuse the other.
                features[featureCount++] = newSound ? F::UnknownCodec : F::UnknownPackType;
            }
            if (piece.format.channels == 2) {
                features[featureCount++] = F::Stereo;
            } else if (piece.format.channels > 2) {
                features[featureCount++] = F::ManyChannels;
            }
            // A continuation goes on with the sound before it and so is not a further sound,
            // though it may still show a change of rate below.
            if (haveSound_ && !piece.continuation) {
                features[featureCount++] = F::SeveralSounds;
            }
            // Compared with the first sound block and not with the one just before: with rates A,
            // B, A the second block shows the feature and the third does not. sameVocRate()
            // decides what counts as equal.
            if (haveSound_ && !sameVocRate(firstRate_, piece.format.rate)) {
                features[featureCount++] = F::RateChange;
            }
            // The last argument tells whether this is the first sound piece of the file. It
            // depends on the pieces seen so far, one more reason why they must come in file order.
            frames = vocFramesIn(piece.format, piece.dataLength, !streamBegun_);
            if (known && coding == F::BitsOfOtherCoding) {
                // PCM of the bits it states, as the readers that go by the bits take it.
                const std::uint64_t frameBytes =
                    std::uint64_t{piece.format.bits / 8} * piece.format.channels;
                // With 16 bits and one channel a frame is 2 bytes, so 1000 bytes give 500 frames.
                // Fewer than 8 bits or no channels would make the frame size 0; the count is then
                // 0 and nothing is divided.
                frames = frameBytes > 0 ? piece.dataLength / frameBytes : 0;
            }
            streamBegun_ = true;
            rate = piece.format.rate;
            // The first sound block sets the rate in which the frames of the whole file are
            // counted. It is set before judge() runs, so the readers' sums can use it even for
            // that first block.
            if (!haveSound_) {
                firstRate_ = rate;
            }
            break;
        }
        case VocPiece::Kind::Settings:
            // Settings carry no sound of their own, so the frames and the rate stay 0 and the
            // piece adds no time.
            features[featureCount++] = F::Extended;
            break;
        case VocPiece::Kind::Silence:
            features[featureCount++] = F::Silence;
            // Silence is counted in samples at a rate of its own, which may differ from that of
            // the sound around it; the conversion after the switch brings the two together.
            frames = piece.silenceSamples;
            rate = piece.silenceRate();
            break;
        case VocPiece::Kind::Marker:
            features[featureCount++] = F::Marker;
            break;
        case VocPiece::Kind::Text:
            features[featureCount++] = F::Text;
            break;
        case VocPiece::Kind::RepeatStart:
            features[featureCount++] = F::Repeat;
            break;
        case VocPiece::Kind::RepeatEnd:
            features[featureCount++] = F::RepeatEnd;
            // A block header smaller than the usual one is how a type 7 block without its length
            // shows. The piece then has two features, and the worse decides: SoxRows give Ignores
            // and LosesPlace, so the reader loses its place; FfmpegRows give Stops and LosesPlace,
            // so it stops, named after RepeatEnd.
            if (piece.block.headerSize < BlockHeaderSize) {
                features[featureCount++] = F::RepeatEndWithoutLength;
            }
            break;
    }
    // Frames are counted at the first sound's rate (silence before any sound at its own).
    const double frameRate = haveSound_ ? firstRate_ : rate;
    // With a first sound at 20000 Hz, a silence of 1000 samples at 10000 Hz counts as 2000 frames.
    // Counts of different rates could not be added up without this.
    const std::uint64_t countedFrames = framesAt(frames, rate, frameRate);
    // Taken from the piece's own count and rate and not from the converted frames, so the rounding
    // of the conversion does not get into the time. Without a rate the piece lasts 0 seconds.
    const double seconds = rate > 0.0 ? static_cast<double>(frames) / rate : 0.0;

    // Once no reader is left there is nobody to judge for, but the rest of the method must still
    // run: the totals of the file take in what comes after the last reader has ended.
    if (playing_ > 0) {
        // Carries both counts, since judge() needs the piece's own where a reader plays it at the
        // first rate and the converted one elsewhere.
        const Amount amount{frames, countedFrames, seconds};
        for (std::size_t at = 0; at < verdicts_.size(); ++at) {
            // A reader that has refused or stopped sees nothing more of the file, so a later block
            // cannot change its reason.
            if (!states_[at].ended) {
                judge(at, features, featureCount, piece, amount);
            }
        }
    }

    // The file as it plays once through, repeats as their counts say.
    if (isSound || piece.kind == VocPiece::Kind::Silence) {
        // The same bookkeeping as State::add(), but for the file itself: sound inside a repeated
        // part waits in that part until its count can be applied.
        if (openRepeats_.empty()) {
            fileFrames_ += countedFrames;
            fileSeconds_ += seconds;
        } else {
            openRepeats_.back().frames += countedFrames;
            openRepeats_.back().seconds += seconds;
        }
    } else if (piece.kind == VocPiece::Kind::RepeatStart) {
        // Keeps the count stated by the repeat start, with no sound in the part yet. Parts may
        // nest; the last one opened is the first to close.
        openRepeats_.push_back({piece.value, 0, 0.0});
    } else if (piece.kind == VocPiece::Kind::RepeatEnd && !openRepeats_.empty()) {
        // Reached only with a part open, so a repeat end that has no start before it changes
        // nothing in the totals.
        closeFileRepeat();
    }
    // Comes after judging because these two flags speak of earlier pieces. Set sooner, the first
    // sound would count as one of several, and the first type 9 block as one that follows itself.
    if (isSound) {
        haveSound_ = true;
        if (piece.block.type == NewSoundDataBlockType) {
            newSoundSeen_ = true;
        }
    }
}

// Decides what one reader makes of one piece. It finds the worst action among the piece's
// features, records it as a refusal, a stop or an event, and then adds as much sound as that
// action leaves. The list must hold at least one feature, which add() sees to for every kind of
// piece.
void ReaderCheck::judge(std::size_t at, const VocFeature* features, std::size_t featureCount,
                        const VocPiece& piece, const Amount& amount) {
    const std::uint64_t frames = amount.frames;
    const double seconds = amount.seconds;
    ReaderVerdict& verdict = verdicts_[at];
    State& state = states_[at];
    const bool isSound = piece.kind == VocPiece::Kind::Sound;
    // The worst of the features decides, and the first of the worst names it. A block
    // after a type 9 block that the reader takes for its samples is no block to it.
    A worst = A::Reads;
    F worstFeature = features[0];
    bool takenAsSamples = false;
    for (std::size_t n = 0; n < featureCount; ++n) {
        const ReaderRow& row = state.rows[static_cast<std::size_t>(features[n])];
        // The same feature can be harmless after a sound and fatal before it, so the column is
        // chosen by whether this reader has taken a sound block, not by whether the file has had
        // one.
        const A action = state.soundRead ? row.action : row.beforeSound;
        if (features[n] == F::AfterNewSound) {
            // A reader that does not read on after a type 9 block has no notion of the block at
            // hand, so its other features are not looked at. LibsndfileRows would refuse a marker,
            // but after a type 9 block the marker's bytes are played as samples and the file is
            // not refused for it.
            if (action != A::Reads) {
                worst = action;
                worstFeature = F::AfterNewSound;
                takenAsSamples = action == A::AsSamples;
                break;
            }
            // A reader that does read on judges the block by its other features, as if the type 9
            // block had not been there.
            continue;
        }
        // Strictly greater, so that of equally bad features the first in the list names the
        // verdict. SdlMixerRows refuse both 4-bit ADPCM and a change of rate; a block with both is
        // refused for its ADPCM, which add() lists earlier.
        if (severity(action) > severity(worst)) {
            worst = action;
            worstFeature = features[n];
        }
    }
    const ReaderRow& longest = state.rows[static_cast<std::size_t>(F::LongBlock)];
    // The length as the block states it is compared, not the bytes present. The test comes after
    // the others and needs a worse action to win, so a long block that is refused for its coding
    // keeps that reason. Bytes taken as samples are no block and have no such limit.
    if (!takenAsSamples && piece.block.length > longest.limit &&
        severity(longest.action) > severity(worst)) {
        worst = longest.action;
        worstFeature = F::LongBlock;
    }
    // Made before soundRead changes below, so for a reader's first sound block it still says that
    // nothing had been read before. The 1 is the count that noteEvent() raises when the same thing
    // happens again.
    const ReaderEvent event{
        worstFeature,    worst, piece.block.offset, static_cast<int>(piece.block.type), 1,
        !state.soundRead};
    switch (worst) {
        case A::Refuses:
        case A::Crashes:
            // A crash is entered as a refusal too, as no sound comes of it in either case; the
            // event keeps which of the two it was. What earlier blocks added is left standing here
            // and cleared in finish().
            verdict.outcome = ReaderVerdict::Outcome::Refuses;
            verdict.refusal = event;
            state.ended = true;
            --playing_;
            return;
        case A::Stops:
        case A::LosesPlace:
            // Returns before any sound is added, so neither this block nor what follows it counts,
            // while the sound before it stays in the verdict.
            verdict.stopped = true;
            verdict.stop = event;
            state.ended = true;
            --playing_;
            return;
        case A::StopsAfter:
            verdict.stopped = true;
            verdict.stop = event;
            state.ended = true;
            // This must go together with setting `ended`, once for each reader, or playing_ would
            // reach 0 too early or not at all. add() sees to that by not calling again for a
            // reader that has ended.
            --playing_;
            break;  // the block itself plays
        case A::Reads:
        case A::Ignores:
            // Nothing is recorded for what a reader reads or passes over, so a file with texts
            // that it ignores is not marked down to PlaysPart.
            break;
        case A::Drops:
        case A::PlaysOnce:
        case A::FirstRate:
        case A::AsSamples:
        case A::OtherCoding:
        case A::OtherRate:
            // The reader goes on, but what it does with this piece is not what the file asks for.
            // The event recorded here is what makes finish() call the outcome PlaysPart.
            noteEvent(verdict, event);
            break;
    }
    if (takenAsSamples) {
        // Its whole bytes, header and all, as samples of the sound before it.
        addSampleBytes(verdict, state, BlockHeaderSize + piece.block.present);
        // Leaves before the code below can treat the piece as a block: to this reader it is no
        // sound, no silence and no repeat.
        return;
    }
    if (isSound) {
        // A sound block the reader takes, even one it drops, is its first sound.
        state.soundRead = true;
    }
    // Drops has two meanings, parted here: for a type 9 block with a short length just the end of
    // the data is lost, for anything else the whole piece. A stated length of NewSoundSettingsSize
    // + 1000 with frames of 2 bytes plays 500 frames.
    if (worst == A::Drops && worstFeature == F::NewSoundLengthShort) {
        // The length the block states, less its settings: its last bytes are left out.
        const std::uint32_t frameBytes = piece.format.pcmFrameBytes();
        const std::uint64_t stated = piece.block.length > NewSoundSettingsSize
                                         ? piece.block.length - NewSoundSettingsSize
                                         : 0;
        // A frame size of 0 gives 0 frames and avoids the division. Bytes that do not fill a last
        // frame are not counted.
        const std::uint64_t statedFrames = frameBytes > 0 ? stated / frameBytes : 0;
        state.add(
            verdict, statedFrames,
            piece.format.rate > 0.0 ? static_cast<double>(statedFrames) / piece.format.rate : 0.0);
        return;
    }
    if (worst == A::Drops) {
        // A piece dropped whole adds neither frames nor time. A dropped sound block has still set
        // soundRead above, so the next piece is judged by the column for after the sound.
        return;
    }
    if (isSound && piece.block.type == NewSoundDataBlockType) {
        // Where the blocks after it are taken as its samples, they go on from its data.
        state.newSoundBytes = piece.dataLength;
        // A value above 0 also tells finish() that the reader has taken a type 9 block, on which
        // the handling of a missing terminator depends.
        state.sampleFrameBytes = piece.format.pcmFrameBytes();
    }
    if (isSound) {
        const double rate = piece.format.rate;
        // Where the data play undecoded the bytes are the frames: 1000 bytes of ADPCM count as
        // 1000 frames, however many samples they would decode to. At the first rate the frames are
        // the block's own and the time differs: 22050 frames of a 22050 Hz block last 2 seconds
        // where the first block had 11025 Hz, though they take 1 second in the file.
        if (worst == A::AsSamples) {
            // The data bytes, each a sample.
            state.add(verdict, piece.dataLength,
                      rate > 0.0 ? static_cast<double>(piece.dataLength) / rate : 0.0);
        } else if (worst == A::FirstRate && firstRate_ > 0.0) {
            // Its own frames, at the first block's rate.
            state.add(verdict, amount.ownFrames,
                      static_cast<double>(amount.ownFrames) / firstRate_);
        } else {
            // The plain case, with the frames converted to the first sound's rate. Other codings
            // come here too: the count is then that of the file's own coding, and the event tells
            // that the reader decodes it otherwise.
            state.add(verdict, frames, seconds);
        }
    } else if (piece.kind == VocPiece::Kind::Silence) {
        // Silence that the reader plays counts like sound. Where it ends the reader with
        // StopsAfter it is added as well, since that case runs on to here.
        state.add(verdict, frames, seconds);
    } else if (piece.kind == VocPiece::Kind::RepeatStart && worst == A::Reads) {
        // A part is opened just for a reader that truly repeats it. With PlaysOnce none is opened,
        // so the sound goes straight to the enclosing sum and counts a single time.
        state.open.push_back({piece.value, 0, 0.0});
    } else if (piece.kind == VocPiece::Kind::RepeatEnd && !state.open.empty()) {
        // With no part open the repeat end has nothing to multiply and is passed over, as happens
        // for a reader that plays repeated parts once.
        state.close(verdict);
    }
}

// Adds the bytes of a whole block as more samples of the type 9 block before it. The bytes taken
// so far are kept, because a frame may begin in one block and end in the next.
void ReaderCheck::addSampleBytes(ReaderVerdict& verdict, State& state, std::uint64_t bytes) {
    // Whole frames of the type 9 block's coding, of its data and the bytes after it.
    const std::uint64_t frameBytes = state.sampleFrameBytes > 0 ? state.sampleFrameBytes : 1;
    const std::uint64_t before = state.newSoundBytes + state.sampleBytes;
    state.sampleBytes += bytes;
    // Takes the whole frames up to the new end, less those up to the old one. With frames of 4
    // bytes, 10 bytes before and 7 new ones, that is 17 / 4 - 10 / 4 = 4 - 2 = 2 frames; 7 / 4 by
    // itself would give 1 and lose the frame that the two left-over bytes began.
    const std::uint64_t frames = (before + bytes) / frameBytes - before / frameBytes;
    state.add(verdict, frames, firstRate_ > 0.0 ? static_cast<double>(frames) / firstRate_ : 0.0);
}

// Gathers like events into one. They are alike if feature, action and the place before or after
// the first sound agree; offset and block type are not compared, so the entry keeps those of the
// first. Three silences dropped after the sound make one event with a count of 3, at the offset of
// the first of them.
void ReaderCheck::noteEvent(ReaderVerdict& verdict, const ReaderEvent& event) {
    for (ReaderEvent& seen : verdict.events) {
        if (seen.feature == event.feature && seen.action == event.action &&
            seen.beforeSound == event.beforeSound) {
            ++seen.count;
            return;
        }
    }
    verdict.events.push_back(event);
}

// Does for the file's own totals what State::close() does for a reader, by the same rule for the
// number of plays. Its sum goes to the part around it, if there is one, so that the counts of
// nested parts multiply. A part must be open; both callers test for that.
void ReaderCheck::closeFileRepeat() {
    const Part part = openRepeats_.back();
    openRepeats_.pop_back();
    // Must agree with the rule in State::close(): if one of them counted an endless repeat in
    // another way, a reader's time could no longer be compared with the file's.
    const std::uint64_t plays = part.count == EndlessRepeat ? 1 : part.count + 1u;
    if (openRepeats_.empty()) {
        fileFrames_ += part.frames * plays;
        fileSeconds_ += part.seconds * static_cast<double>(plays);
    } else {
        openRepeats_.back().frames += part.frames * plays;
        openRepeats_.back().seconds += part.seconds * static_cast<double>(plays);
    }
}

// Settles the verdicts after the last piece and is to be called once. It judges what shows just in
// the survey (the header, unknown block types, a missing terminator), closes repeated parts left
// open, clears the sums of readers that refuse and sets the outcomes.
void ReaderCheck::finish(const VocSurvey& survey) {
    // A part whose end is missing is taken to end with the file. This must be done before the
    // totals are copied into the verdicts at the end.
    while (!openRepeats_.empty()) {
        closeFileRepeat();
    }
    // The header and what comes before it, which every reader has seen before any block.
    F headerFeatures[6];
    // At most five get filled: one prefix, the header text, one of the two version features, the
    // header size and the check word. Their order decides which one names a refusal.
    std::size_t headerCount = 0;
    for (const VocOddityNote& note : survey.oddities) {
        // Both kinds of prefix come under this one oddity and are told apart by its text; what is
        // not the container's tag counts as a SyncPrefix.
        if (note.kind == VocOddity::ContainerPrefix) {
            headerFeatures[headerCount++] =
                note.text == VocContainerTag ? F::ContainerPrefix : F::SyncPrefix;
            break;  // the first prefix is what a reader meets at the start of the file
        }
    }
    if (!survey.header.creativeText) {
        headerFeatures[headerCount++] = F::OtherSignature;
    }
    // Version 1.00 has a feature of its own, apart from other odd versions, because a reader may
    // take it and still refuse the rest, as ScummvmRows do. The two exclude each other.
    if (survey.header.version == Version100) {
        headerFeatures[headerCount++] = F::Version100;
    } else if (survey.header.version != Version110 && survey.header.version != Version120) {
        headerFeatures[headerCount++] = F::OtherVersion;
    }
    if (survey.header.size != VocHeaderSize) {
        headerFeatures[headerCount++] = F::OtherHeaderSize;
    }
    if (!survey.header.checkWordMatches()) {
        headerFeatures[headerCount++] = F::CheckWordWrong;
    }
    // These point into the survey's own list, which must not change during the call. If there are
    // several notes of one kind, the last one is the one judged.
    const VocOddityNote* unknown = nullptr;
    const VocOddityNote* noTerminator = nullptr;
    for (const VocOddityNote& note : survey.oddities) {
        if (note.kind == VocOddity::UnknownBlockType) {
            unknown = &note;
        } else if (note.kind == VocOddity::NoTerminator) {
            noTerminator = &note;
        }
    }
    for (std::size_t at = 0; at < verdicts_.size(); ++at) {
        ReaderVerdict& verdict = verdicts_[at];
        State& state = states_[at];
        for (std::size_t n = 0; n < headerCount; ++n) {
            // The header is judged last but comes first in the file, so its refusal replaces one
            // that a block has given. The first feature that refuses names it; for any other
            // action the header has no effect on the verdict.
            if (readerRow(verdict.reader, headerFeatures[n]).action == A::Refuses) {
                verdict.outcome = ReaderVerdict::Outcome::Refuses;
                // The offset is 0 and the block type -1, as no block is the cause; the last value
                // says that it happens before any sound.
                verdict.refusal = {headerFeatures[n], A::Refuses, 0, -1, 1, true};
                state.ended = true;
                break;
            }
        }
        // Blocks of unknown type have no kind among the pieces that add() handles, so they are
        // judged here from the survey's note. A reader that had already ended is left alone and
        // keeps its earlier reason.
        if (!state.ended && unknown != nullptr) {
            const ReaderRow& row = readerRow(verdict.reader, F::UnknownBlock);
            const A action = state.soundRead ? row.action : row.beforeSound;
            const ReaderEvent event{F::UnknownBlock,    action, unknown->offset,
                                    unknown->blockType, 1,      !state.soundRead};
            if (action == A::Refuses || action == A::Crashes) {
                verdict.outcome = ReaderVerdict::Outcome::Refuses;
                verdict.refusal = event;
            } else if (action == A::Stops || action == A::LosesPlace || action == A::StopsAfter) {
                verdict.stopped = true;
                verdict.stop = event;
            } else if (action != A::Reads && action != A::Ignores) {
                noteEvent(verdict, event);
            }
        }
        if (!state.ended && noTerminator != nullptr) {
            // How the reader treats what follows a type 9 block tells whether it runs on to the
            // end of the file, as LibsndfileRows do. Then a missing terminator costs it a byte of
            // sound and is not judged as a feature of its own.
            const A asSamples = state.rows[static_cast<std::size_t>(F::AfterNewSound)].action;
            if (state.sampleFrameBytes > 0 && asSamples == A::AsSamples) {
                // It leaves out the file's last byte for the terminator: a sample here.
                const std::uint64_t bytes = state.newSoundBytes + state.sampleBytes;
                // The last byte costs a frame only if it completes one. With frames of 2 bytes,
                // 1000 bytes give 500 - 999 / 2 = 1 lost frame, while 1001 bytes give 500 - 500 =
                // 0, as the odd byte was no frame. With no bytes nothing is taken off, which keeps
                // the unsigned count from wrapping.
                const std::uint64_t lost = bytes / state.sampleFrameBytes -
                                           (bytes > 0 ? bytes - 1 : 0) / state.sampleFrameBytes;
                // The counts are unsigned, so as much as is taken off must be there. While a
                // repeated part is open the last frames are not in the verdict's own sum yet, and
                // nothing is taken from it.
                if (state.open.empty() && verdict.frames >= lost && firstRate_ > 0.0) {
                    verdict.frames -= lost;
                    verdict.seconds -= static_cast<double>(lost) / firstRate_;
                }
            } else {
                const ReaderRow& row = readerRow(verdict.reader, F::NoTerminator);
                const A action = state.soundRead ? row.action : row.beforeSound;
                const ReaderEvent event{F::NoTerminator, action, noTerminator->offset, -1, 1,
                                        !state.soundRead};
                if (action == A::Refuses || action == A::Crashes) {
                    verdict.outcome = ReaderVerdict::Outcome::Refuses;
                    verdict.refusal = event;
                } else if (action != A::Reads && action != A::Ignores) {
                    // Anything short of a refusal is recorded as an event and not as a stop, since
                    // the end of the file is reached and no block is left to miss.
                    noteEvent(verdict, event);
                }
            }
        }
        // Must come before the sums of a refusing reader are cleared, or closing a part afterwards
        // would add sound to a verdict that should have none.
        while (!state.open.empty()) {
            state.close(verdict);
        }
        // A refusal may come late, after blocks that have already been counted. A reader that
        // refuses gives no sound of the file, so frames, time, events and the stop are wiped, and
        // just the reason in `refusal` is left.
        if (verdict.outcome == ReaderVerdict::Outcome::Refuses) {
            verdict.frames = 0;
            verdict.seconds = 0.0;
            verdict.events.clear();
            verdict.stopped = false;
        } else if (verdict.stopped || !verdict.events.empty()) {
            // Any stop or recorded event means that the reader plays the file otherwise than it is
            // meant. Without either the outcome keeps the value it started with.
            verdict.outcome = ReaderVerdict::Outcome::PlaysPart;
        }
        // The file's own totals are the same in all verdicts, so a reader's frames and seconds can
        // be set against them without a second source.
        verdict.fileFrames = fileFrames_;
        verdict.fileSeconds = fileSeconds_;
    }
}

// Runs the whole check for a single reader: the pieces in file order, then finish() with the
// survey of the same file. The verdict is returned by value, as the check it comes from ends with
// this call.
ReaderVerdict judgeVocFile(KnownReader reader, const std::vector<VocPiece>& pieces,
                           const VocSurvey& survey) {
    ReaderCheck check({reader});
    for (const VocPiece& piece : pieces) {
        check.add(piece);
    }
    check.finish(survey);
    return check.verdicts().front();
}

// Turns the table round: not what a reader does with a given file, but what a file may hold for
// that reader to take it. Most answers rest on the action after a first sound block; beforeSound
// is asked where a block must also work as the first of the file.
ReaderTargetForm readerTargetForm(KnownReader reader) {
    auto reads = [reader](F feature) { return readerRow(reader, feature).action == A::Reads; };
    // Less strict than `reads`: passing over a block is good enough where it carries no sound that
    // could be lost.
    auto passes = [reader](F feature) {
        const A action = readerRow(reader, feature).action;
        return action == A::Reads || action == A::Ignores;
    };
    ReaderTargetForm form;
    form.soundData = reads(F::SoundData) && reads(F::UnsignedEightBit);
    form.continuation = reads(F::Continuation);
    // Both columns must say Reads, since a type 9 block may be the first of the file or a later
    // one. AllegroRows stop at it in either place, so the answer there is false.
    form.newSound = reads(F::NewSound) && readerRow(reader, F::NewSound).beforeSound == A::Reads;
    // Type 1 blocks carry 8-bit sound, so 16-bit samples need a reader that takes type 9 blocks as
    // well. AllegroRows read 16-bit PCM by their own row, yet the answer is false for want of
    // newSound.
    form.sixteenBit = form.newSound && reads(F::SignedSixteenBit);
    form.extendedStereo =
        readerRow(reader, F::Extended).beforeSound == A::Reads && reads(F::Stereo);
    // Stereo in a type 9 block or through a type 8 one; more channels only in type 9.
    if (reads(F::Stereo) && (form.newSound || form.extendedStereo)) {
        form.channels = 2;
    }
    if (reads(F::ManyChannels) && form.newSound) {
        // Comes after the test for stereo because it replaces the 2 set there. AllegroRows read
        // many channels but not type 9 blocks, so they do not get here; a reader that meets
        // neither test keeps the default of the form.
        form.channels = MostNewSoundChannels;
    }
    // A type 9 block states its rate as a number of Hz, while a type 1 block has one byte for a
    // time constant, which many rates do not fit exactly.
    form.exactRate = form.newSound;
    form.severalSounds = reads(F::SeveralSounds);
    // Asks for silence after a sound block. SdlMixerRows give true here although they refuse a
    // file that begins with silence, so the answer does not cover silence at the start.
    form.silence = reads(F::Silence);
    // PlaysOnce is not enough: a part that is to be heard several times would sound a single time.
    form.repeats = reads(F::Repeat);
    // Both kinds must pass, as one answer stands for the two. FfmpegRows ignore both and give
    // true; SoxRows ignore texts but lose their place at a marker, so the answer is false.
    form.markers = passes(F::Marker) && passes(F::Text);
    // The same limit that judge() compares a block's length with, so a block kept within it does
    // not count as a LongBlock when the file is checked for this reader.
    form.longestBlock = readerRow(reader, F::LongBlock).limit;
    return form;
}

}  // namespace voxthin
