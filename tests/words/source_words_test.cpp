/*
 * Pins the exact sentences that the wording functions give for refusals, oddities, sound layouts
 * and structure marks. Each test builds its input values by hand, so no sound file is opened, and
 * compares the returned text character for character. The larger tests are tables in which a row
 * pairs one input with its sentence. In the first two tables a set also gathers the kinds that the
 * rows used, and a loop over the enumeration then fails for a kind without a row. The tests share
 * no state, so each can run alone.
 */
#include "words/source_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace voxthin {
namespace {

// Every refusal the readers type, row by row; the last of SoundProblem closes the table.
TEST(SoundProblemWords, WordsEveryProblemByItsOwnRow) {
    // Takes the block type before the offset, the reverse of soundRefusal, so that a row about the
    // whole file can leave both out. With block type -1 the expected words name no block and no
    // offset: compare the row of 6 channels with the one of 3.
    auto refusal = [](SoundProblem problem, int blockType = -1, std::uint64_t offset = 0) {
        return soundRefusal(problem, offset, blockType);
    };
    // Works on its own copy of the failure and returns it, so a row can wrap the call around
    // refusal(). The meaning of the numbers depends on the problem: first is a channel count, a
    // rate or a sample count, and code is a pack type, a codec, an encoding, a time constant or a
    // file format.
    auto with = [](Failure failure, double first, double second = 0, std::uint32_t code = 0,
                   std::uint32_t otherCode = 0, const char* detail = "") {
        failure.first = first;
        failure.second = second;
        failure.problemCode = code;
        failure.otherProblemCode = otherCode;
        failure.detail = detail;
        return failure;
    };
    // Built apart from the table because it also needs a reason. With JoinRefused the sentence
    // quotes the time constants 44 and 165 and leaves out the rates 4739.3 and 10989.0; the
    // filtered row of the same problem has no codes and quotes its rates, 8000 and 22050, instead.
    Failure exactRate = with(refusal(SoundProblem::RateChanges, 1, 132), 4739.3, 10989.0, 44, 165);
    exactRate.reason = FailureReason::JoinRefused;
    // The failure carries formats and encodings as plain 32-bit codes, hence the casts. The words
    // must turn them back into names such as AIFF or 2.6-bit ADPCM.
    const auto aiff = static_cast<std::uint32_t>(SoundFileFormat::Aiff);
    const auto adpcm3 = static_cast<std::uint32_t>(VocEncoding::CreativeAdpcm3);
    const auto adpcm4 = static_cast<std::uint32_t>(VocEncoding::CreativeAdpcm4);
    const auto pcm = static_cast<std::uint32_t>(VocEncoding::UnsignedEightBit);
    // The rows fix the number formats too: a rate of 4000000 reads 4e+06, a sample count of
    // 2147483648 is written out in full, and codec 0x201 is padded to 0x0201. That sample count is
    // 2^31 itself, the smallest one refused. A rate of 0 reads as "no rate".
    const struct {
        const char* what;
        Failure failure;
        const char* words;
    } rows[] = {
        {"empty", refusal(SoundProblem::Empty), "is empty"},
        {"no sound file",
         with(refusal(SoundProblem::NotSound), 0, 0, 0, 0, "Format not recognised."),
         "not a voice file, nor a sound file that libsndfile reads (Format not "
         "recognised.)"},
        {"libsndfile missing",
         with(refusal(SoundProblem::LibraryUnloadable), 0, 0, 0, 0, "no libsndfile.so.1"),
         "cannot be read without libsndfile: no libsndfile.so.1"},
        {"no sound block", refusal(SoundProblem::NoSound),
         "not a voice file of sound: it holds no sound block"},
        {"a block type of no voice file", refusal(SoundProblem::UnknownBlockType, 153, 4130),
         "block type 153 at offset 4130: not a block type of voice files"},
        {"a block too short", refusal(SoundProblem::BlockTooShort, 3, 132),
         "block type 3 (silence) at offset 132: too short to hold its length and time constant"},
        {"a continuation first", refusal(SoundProblem::ContinuationFirst, 2, 26),
         "block type 2 (sound continuation) at offset 26: continues no sound block"},
        {"a block of 3 channels", with(refusal(SoundProblem::ChannelCount, 9, 26), 3),
         "block type 9 (new sound data) at offset 26: 3 channels: mono and stereo sound is "
         "converted"},
        {"a file of 6 channels", with(refusal(SoundProblem::ChannelCount), 6, 0, aiff),
         "is an AIFF file of 6 channels; mono and stereo sound is converted"},
        {"a pack type", with(refusal(SoundProblem::PackingNotConverted, 1, 26), 8, 0, 4),
         "block type 1 (sound data) at offset 26: pack type 4 is not converted; PCM, ADPCM, "
         "A-law and mu-law are"},
        {"a codec", with(refusal(SoundProblem::PackingNotConverted, 9, 26), 4, 0, 0x201),
         "block type 9 (new sound data) at offset 26: codec 0x0201 with 4 bits is not "
         "converted; PCM, ADPCM, A-law and mu-law are"},
        {"2.6-bit ADPCM in stereo",
         with(refusal(SoundProblem::PackingInStereo, 8, 26), 0, 0, adpcm3),
         "block type 8 (extended) at offset 26: 2.6-bit ADPCM in stereo is not converted; in "
         "mono it is"},
        {"a change of packing",
         with(refusal(SoundProblem::PackingChanges, 1, 132), 1, 2, pcm, adpcm4),
         "block type 1 (sound data) at offset 132: changes the packing (8-bit unsigned PCM, 1 "
         "channel; the first sound block has 4-bit ADPCM, 2 channels); sound of one packing only "
         "is converted"},
        {"a change of rate, joined", exactRate,
         "block type 1 (sound data) at offset 132: changes the rate (time constant 44, the first "
         "block has 165); blocks of one rate only are joined"},
        {"a change of rate, filtered", with(refusal(SoundProblem::RateChanges, 9, 60), 8000, 22050),
         "block type 9 (new sound data) at offset 60: changes the rate (8000.000000 samples per "
         "second, the first sound block has 22050.000000); sound of one rate only is converted"},
        {"a block's rate", with(refusal(SoundProblem::RateNotConverted, 9, 26), 4000000),
         "block type 9 (new sound data) at offset 26: a rate of 4e+06 samples per second; rates "
         "from 1000 to 768000 are converted"},
        {"a file's rate of none", with(refusal(SoundProblem::RateNotConverted), 0, 0, aiff),
         "is an AIFF file of no rate; rates from 1000 to 768000 are converted"},
        {"too many samples", with(refusal(SoundProblem::TooManySamples), 2147483648.0),
         "its sound comes to 2147483648 samples; fewer than 2^31 are converted"},
    };
    // A set, because several problems have two rows, one for a block and one for the file or one
    // for each wording.
    std::set<SoundProblem> covered;
    for (const auto& row : rows) {
        // Adds the row's label to a failure message. EXPECT_EQ does not stop the test, so one run
        // reports every row that differs.
        SCOPED_TRACE(row.what);
        covered.insert(row.failure.problem);
        EXPECT_EQ(soundProblemWords(row.failure), row.words);
    }
    // Steps through the enumeration by its integer values, which works only while they run without
    // gaps from Empty to TooManySamples. A problem put between them needs a row above; one added
    // after TooManySamples is reached only if this bound moves with it.
    for (int problem = static_cast<int>(SoundProblem::Empty);
         problem <= static_cast<int>(SoundProblem::TooManySamples); ++problem) {
        EXPECT_TRUE(covered.count(static_cast<SoundProblem>(problem)) == 1)
            << "no row for problem " << problem;
    }
}

// Every oddity the reader and the survey note, row by row.
TEST(OddityWords, WordsEveryOddityByItsOwnRow) {
    // Type -1 marks a note about the file rather than a block, and the expected words then name no
    // block type. The meaning of first and second changes with the kind: sizes, check words, byte
    // counts or rates.
    auto note = [](VocOddity kind, std::uint64_t offset, int type, double first = 0,
                   double second = 0) {
        // Fills the note by position, so the order here must follow the order of the fields in
        // VocOddityNote.
        return VocOddityNote{kind, offset, type, first, second};
    };
    // Some sentences hold a derived number. Lengths 48004 and 48012 give "stops 8 bytes before the
    // terminator". SamplesAfterSound has two wordings: with type 0 a first of 3 is told as 2 bytes
    // after the terminator, while with type 153 the 5000 is told unchanged.
    const struct {
        VocOddityNote note;
        const char* words;
    } rows[] = {
        {note(VocOddity::NotVoiceFile, 0, -1),
         "not a voice file: no \"Creative Voice File\" signature"},
        {note(VocOddity::HeaderSizeTooSmall, 0, -1, 20),
         "header size 20 is below 26; the first block is taken at offset 26"},
        {note(VocOddity::HeaderSizePastEnd, 5032, -1, 65535),
         "header size 65535 points past the end of the file at offset 5032; it holds no block "
         "and no terminator"},
        {note(VocOddity::CheckWordWrong, 24, -1, 0x1111, 0x1129),
         "check word 0x1111 does not match the version (0x1129)"},
        {note(VocOddity::LengthPastEnd, 26, 1, 1002, 570),
         "block type 1 (sound data) at offset 26: its length of 1002 bytes runs past the end of "
         "the file; the 570 bytes there are used"},
        {note(VocOddity::HeaderCutOff, 3040, -1),
         "no terminator block: the file ends inside the block header at offset 3040"},
        {note(VocOddity::NoTerminator, 3040, -1),
         "no terminator block: the file ends at offset 3040"},
        {note(VocOddity::TrailingBytes, 1032, -1, 1), "1 byte after the terminator at offset 1032"},
        {note(VocOddity::NewSoundLengthShort, 26, 9, 48004, 48012),
         "block type 9 (new sound data) at offset 26: its length of 48004 bytes stops 8 bytes "
         "before the terminator; 48012 are read"},
        {note(VocOddity::RateChange, 132, 1, 10989.011, 22222.222),
         "block type 1 (sound data) at offset 132: the rate changes from 10989.011 to 22222.222 "
         "samples per second"},
        {note(VocOddity::LayoutChange, 132, 9),
         "block type 9 (new sound data) at offset 132: the encoding or the channel count "
         "changes"},
        {note(VocOddity::UnknownBlockType, 73634, 98, 98),
         "block type 98 at offset 73634: not a block type of voice files"},
        {note(VocOddity::BlockTooShort, 132, 1, 1, 2),
         "block type 1 (sound data) at offset 132: too short to hold its time constant and pack "
         "type"},
        {note(VocOddity::ContinuationFirst, 26, 2),
         "block type 2 (sound continuation) at offset 26: continues no sound block"},
        {note(VocOddity::BadChannelCount, 26, 9, 0),
         "block type 9 (new sound data) at offset 26: 0 channels"},
        {note(VocOddity::ReadFailed, 4096, -1), "cannot be read at offset 4096"},
        {note(VocOddity::SamplesAfterSound, 1032, 0, 3),
         "2 bytes after the terminator at offset 1032 are converted as samples, as every byte "
         "after offset 32 of a single-block file is"},
        {note(VocOddity::SamplesAfterSound, 16777245, 153, 5000),
         "the sound block's length ends at offset 16777245, where no block follows: the 5000 "
         "bytes from there to the end are converted as samples"},
    };
    std::set<VocOddity> covered;
    for (const auto& row : rows) {
        // These rows have no label, so the expected sentence itself identifies the row in a
        // failure message.
        SCOPED_TRACE(row.words);
        covered.insert(row.note.kind);
        EXPECT_EQ(oddityWords(row.note), row.words);
    }
    // Counts from 0, so the kinds must be numbered without gaps. Kinds numbered past
    // SamplesAfterSound are not asked for here.
    for (int kind = 0; kind <= static_cast<int>(VocOddity::SamplesAfterSound); ++kind) {
        EXPECT_TRUE(covered.count(static_cast<VocOddity>(kind)) == 1) << "no row for " << kind;
    }
}

// The oddities of old games' files, row by row, each with the bytes it is about; and a
// name of its own for every kind of oddity, as the inspector's JSON gives it.
TEST(OddityWords, WordsTheOddHeadersAndBlocksOfOldGamesAndNamesEveryKind) {
    // As in the test before, with a text as well, for the oddities that quote bytes of the file.
    auto note = [](VocOddity kind, std::uint64_t offset, int type, double first = 0,
                   double second = 0, std::string text = {}) {
        return VocOddityNote{kind, offset, type, first, second, std::move(text)};
    };
    // Offsets are added up in the words: a prefix of 8 bytes at offset 12 puts the voice file at
    // 20, and a voice file at offset 8 has its first block at 8 + 26 = 34. In the LengthZero rows,
    // second chooses whether a closing terminator is mentioned. The signature is built with its
    // length, 21, because it starts with a zero byte, where a plain C string would end.
    const struct {
        VocOddityNote note;
        const char* words;
    } rows[] = {
        {note(VocOddity::ContainerPrefix, 12, -1, 8, 0, "VTLK"),
         "a VTLK container's 8 bytes at offset 12 come before the voice file, which is read "
         "from offset 20"},
        {note(VocOddity::OtherSignature, 0, -1, 0, 0, std::string("\0reative \"Voice\" File", 21)),
         "the header's text is \"\\x00reative \\x22Voice\\x22 File\", not \"Creative Voice "
         "File\"; its size, version, check word and first block hold, so it is read as a voice "
         "file"},
        {note(VocOddity::UnknownVersion, 22, -1, 0x0100),
         "version 1.00 (0x0100) is none that the format's documents define (1.10 and 1.20); its "
         "check word matches it, and the file is read as any other"},
        {note(VocOddity::LengthZero, 26, 1, 1002, 1),
         "block type 1 (sound data) at offset 26: its length is 0, read as running to the end "
         "of the file: 1002 bytes, up to the terminator that ends the file"},
        {note(VocOddity::LengthZero, 26, 9, 1012, 0),
         "block type 9 (new sound data) at offset 26: its length is 0, read as running to the "
         "end of the file: 1012 bytes"},
        {note(VocOddity::RepeatEndWithoutLength, 1038, 7),
         "block type 7 (repeat end) at offset 1038: no length field follows its type byte; the "
         "next block begins at offset 1039"},
        {note(VocOddity::UnknownCoding, 26, 1, 13, 8),
         "block type 1 (sound data) at offset 26: pack type 13 is none that voice files define"},
        {note(VocOddity::UnknownCoding, 26, 9, 13, 8),
         "block type 9 (new sound data) at offset 26: codec 0x000D with 8 bits is none that "
         "voice files define"},
        {note(VocOddity::HeaderSizeTooSmall, 8, -1, 20),
         "header size 20 is below 26; the first block is taken at offset 34"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(oddityWords(row.note), row.words);
    }
    std::set<std::string> names;
    // Runs on to UnknownCoding, so the names of the kinds in both oddity tables are checked.
    for (int kind = 0; kind <= static_cast<int>(VocOddity::UnknownCoding); ++kind) {
        const std::string name = oddityName(static_cast<VocOddity>(kind));
        // insert() reports false when the name is already in the set, which means that two kinds
        // share it.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << name;
    }
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(oddityName(VocOddity::UnknownBlockType), "unknown_block_type");
}

TEST(SourceRefusalWords, NamesWhatTheFilterSaidOrWhyItCouldNotBeHad) {
    // One failure is changed step by step, so the order of the checks matters. Without a detail
    // the words fall back to a general sentence about the rates; with one, the detail takes its
    // place.
    Failure filter = ownFailure(FailedStep::Filter, {}, FailureReason::FilterRefused);
    EXPECT_EQ(sourceRefusalWords(filter), "cannot be filtered: libsoxr refused the rates");
    filter.detail = "invalid io_rate";
    EXPECT_EQ(sourceRefusalWords(filter), "cannot be filtered: invalid io_rate");
    // This problem puts "libsoxr cannot be loaded" before the detail, which tells a missing
    // library from refused rates.
    filter.problem = SoundProblem::LibraryUnloadable;
    filter.detail = "libsoxr.so.0: cannot open shared object file";
    EXPECT_EQ(sourceRefusalWords(filter),
              "cannot be filtered: libsoxr cannot be loaded: libsoxr.so.0: cannot open shared "
              "object file");
    // A read error from the host gets an empty string, so a caller has to be ready for no words at
    // all.
    EXPECT_EQ(sourceRefusalWords(hostFailure(FailedStep::Read, "S.VOC", EIO)), "");
    // What every program says of a source that is no file to read.
    EXPECT_EQ(
        sourceRefusalWords(ownFailure(FailedStep::Open, "D", FailureReason::SourceIsDirectory)),
        "is a directory, not a voice file");
    EXPECT_EQ(sourceRefusalWords(ownFailure(FailedStep::Open, "F", FailureReason::SourceNotAFile)),
              "is not a plain file");
}

TEST(SoundLayoutWords, NamesTheCodingAndTheFormat) {
    // voiceFile is left at its default, which the expected words show to mean a voice file.
    SoundLayout voice;
    voice.encoding = VocEncoding::SignedSixteenBit;
    voice.channels = 2;
    EXPECT_EQ(soundLayoutWords(voice), "a voice file of 16-bit stereo sound");
    voice.encoding = VocEncoding::CreativeAdpcm3;
    voice.channels = 1;
    EXPECT_EQ(soundLayoutWords(voice), "a voice file of 2.6-bit ADPCM mono sound");
    SoundLayout wav;
    wav.voiceFile = false;
    wav.format = SoundFileFormat::Wav;
    // The sentence says "a WAV file", taken from format and not from this longer name, whereas
    // codingName appears in it word for word. The channels are left at their default, which reads
    // as mono.
    wav.formatName = "WAV (Microsoft)";
    wav.codingName = "Signed 16 bit PCM";
    EXPECT_EQ(soundLayoutWords(wav), "a WAV file of Signed 16 bit PCM, mono");
}

TEST(StructureWords, CountsEachKindInTheOrderOfItsImportance) {
    // The silence comes first here but last in the words, so the order cannot come from the list.
    // The start and end of a repeat count together as 1 repeated part.
    std::vector<StructureMark> marks(6);
    marks[0].kind = StructureMark::Kind::Silence;
    marks[1].kind = StructureMark::Kind::Marker;
    marks[2].kind = StructureMark::Kind::Marker;
    marks[3].kind = StructureMark::Kind::Text;
    marks[4].kind = StructureMark::Kind::RepeatStart;
    marks[5].kind = StructureMark::Kind::RepeatEnd;
    EXPECT_EQ(structureWords(marks), "2 markers, 1 text, 1 repeated part and 1 silence block");
    // Kinds with a count of 0 are left out, and a single kind gets neither comma nor "and".
    EXPECT_EQ(structureWords({marks[1]}), "1 marker");
}

}  // namespace
}  // namespace voxthin
